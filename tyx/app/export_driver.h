// What main needs of the export driver, so that the driver can be plugged in
// behind one factory function.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The three protocol callbacks handed to the driver before it starts.
using ExportErrorCallback = int (*)(int code);
using ExportStatusCallback = int (*)(int status);
using ExportProgressCallback = int (*)(float progress);

class ExportDriver {
 public:
  virtual ~ExportDriver() = default;

  // Settings given right after construction, in this order.
  virtual void setGpuId(int32_t id) = 0;
  virtual void setRpcAddress(const std::string& address, int32_t port) = 0;
  virtual void setCacheDir(const std::string& folder) = 0;
  virtual void setVideoCodec(const std::string& name) = 0;

  // Test-input road: true when accepted.
  virtual bool loadTestInput(const std::string& inputPath, const std::string& outputPath) = 0;
  // Reads the project and fixes the output file; false when it cannot.
  virtual bool load(const std::string& projectPath, const std::string& outputPath) = 0;
  // Builds the timeline; false when it cannot.
  virtual bool prepare() = 0;
  virtual void setCallbacks(ExportErrorCallback error, ExportStatusCallback status,
                            ExportProgressCallback progress) = 0;
  // 1 running, 3 no export needed, 2 nothing to run, 0 empty timeline,
  // 99 the library's export failed to start. Stores the timeline duration.
  virtual int start(int32_t* durationMs) = 0;
  // Stops and frees the export; safe to call any number of times.
  virtual void release() = 0;
  // Asks a running export to stop; its partial file is discarded and the
  // status callback reports the cancellation. Called from another thread
  // while main waits, never at the same time as start or release.
  virtual void cancel() = 0;
};

// The driver of this build; main owns it.
std::unique_ptr<ExportDriver> createExportDriver();
