// The export driver of this build. The project driver is not linked in yet,
// so every road that needs it reports failure through its normal result.
#include "app/export_driver.h"
#include "helper/tyx_logger.h"

namespace {

class MissingExportDriver final : public ExportDriver {
 public:
  void setGpuId(int32_t) override {}
  void setRpcAddress(const std::string&, int32_t) override {}
  void setCacheDir(const std::string&) override {}
  void setVideoCodec(const std::string&) override {}

  bool loadTestInput(const std::string&, const std::string&) override {
    TYX_LOG(4, "export driver not built in: test input not accepted");
    return false;
  }
  bool load(const std::string& projectPath, const std::string&) override {
    TYX_LOG(4, formatLog("export driver not built in: cannot load %s", projectPath.c_str()));
    return false;
  }
  bool prepare() override { return false; }
  void setCallbacks(ExportErrorCallback, ExportStatusCallback, ExportProgressCallback) override {}
  int start(int32_t*) override { return 2; }
  void release() override {}
};

}  // namespace

std::unique_ptr<ExportDriver> createExportDriver() {
  return std::make_unique<MissingExportDriver>();
}
