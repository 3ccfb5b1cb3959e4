// The export driver of this build: the project driver behind main's interface.
#include <memory>

#include "app/export_driver.h"
#include "tyxConsumer/tyxConsumer.h"

namespace {

// Forwards each call unchanged to a TyxConsumer held by value, so the consumer lives exactly as
// long as the driver. It adds no lock of its own: the rule that cancel never overlaps start or
// release is kept by the callers, which run all three under the mutex of runUninterrupted.
class ProjectExportDriver final : public ExportDriver {
 public:
  void setGpuId(int32_t id) override { m_consumer.setGpuId(id); }
  void setRpcAddress(const std::string& address, int32_t port) override {
    m_consumer.setRpcAddress(address, port);
  }
  void setCacheDir(const std::string& folder) override { m_consumer.setCacheDir(folder); }
  void setVideoCodec(const std::string& name) override { m_consumer.setVideoCodec(name); }

  bool loadTestInput(const std::string& inputPath, const std::string& outputPath) override {
    return m_consumer.loadTestInput(inputPath, outputPath);
  }
  bool load(const std::string& projectPath, const std::string& outputPath) override {
    return m_consumer.load(projectPath, outputPath);
  }
  bool prepare() override { return m_consumer.prepare(); }
  void setCallbacks(ExportErrorCallback error, ExportStatusCallback status,
                    ExportProgressCallback progress) override {
    m_consumer.setCallbacks(error, status, progress);
  }
  int start(int32_t* durationMs) override { return m_consumer.start(durationMs); }
  void release() override { m_consumer.release(); }
  void cancel() override { m_consumer.cancel(); }

 private:
  TyxConsumer m_consumer;
};

}  // namespace

// Each call builds a separate driver with its own consumer. The caller can destroy it through the
// base pointer because ExportDriver has a virtual destructor.
std::unique_ptr<ExportDriver> createExportDriver() {
  return std::make_unique<ProjectExportDriver>();
}
