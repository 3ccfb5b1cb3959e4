#include "app/engine.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/crash_setup.h"
#include "app/export_driver.h"
#include "app/interrupt.h"
#include "app/line_protocol.h"
#include "app/test_api.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_status.h"
#include "tyxgl.h"
#include "utils/file_utils.h"

namespace {

float secondsSince(int64_t startUs) {
  return static_cast<float>(elapsedTimeUs(startUs, 1)) / 1000000.0f;
}

// Starts the export. The running flag is set first, so that a completion the
// library reports before start returns is not overwritten afterwards. From
// then on a signal cancels the export; one that came before leaves it unstarted.
int startExport(ExportDriver& driver) {
  int started = 0;
  const bool ran = runUninterrupted(
      [&] {
        exportRunning.exchange(true);
        started = driver.start(&timelineDurationMs);
        if (started != 1) exportRunning.exchange(false);
      },
      [&driver] { driver.cancel(); });
  return ran ? started : 2;
}

int runTestInputRoad(ExportDriver& driver, const TyxOptions& options) {
  const tyxgl::DisplayAhead displayAhead;  // the driver loads while the input is read
  int64_t clock = currentTimeUs(1);
  driver.loadTestInput(options.testInputPath, options.outputPath);
  driver.setCallbacks(onExportError, onExportStatus, onExportProgress);
  clock = currentTimeUs(1);
  const int started = startExport(driver);
  int result;
  if (started == 1) {
    result = waitForExport();
  } else if (started == 0 || started == 3) {
    result = 0;
  } else {
    // Nothing runs, so there is nothing to wait for.
    result = started;
  }
  std::fprintf(stdout, "export elapsedTime:%.2f second\n",
               static_cast<double>(secondsSince(clock)));
  return result;
}

int runProjectRoad(ExportDriver& driver, const TyxOptions& options) {
  const tyxgl::DisplayAhead displayAhead;  // the driver loads while the project is read
  std::fprintf(stdout, "Starting ...\n");
  std::fflush(stdout);
  int64_t clock = currentTimeUs(1);
  int result;
  if (!driver.load(options.jsonPath, options.outputPath)) {
    std::fprintf(stderr, "json load failed!\n");
    result = 1;
  } else if (!driver.prepare()) {
    std::fprintf(stderr, "project ready failed!\n");
    result = 2;
  } else {
    std::fprintf(stdout, "prepare elapsedTime:%.2f second\n",
                 static_cast<double>(secondsSince(clock)));
    driver.setCallbacks(onExportError, onExportStatus, onExportProgress);
    clock = currentTimeUs(1);
    const int started = startExport(driver);
    switch (started) {
      case 0:
        std::fprintf(stderr, "json data run failed!\n");
        result = 2;
        break;
      case 3:
        result = 0;
        break;
      case 1:
        result = waitForExport();
        if (result != 0) runUninterrupted([&driver] { driver.release(); }, nullptr);
        break;
      default:
        result = started;
        break;
    }
  }
  std::fprintf(stdout, "export elapsedTime:%.2f second\n",
               static_cast<double>(secondsSince(clock)));
  return result;
}

}  // namespace

int runTyx(int argc, const char* const* argv) {
  TyxOptions options = parseCommandLine(argc, argv, stdout, stderr);
  if (options.testApi) return runTestApi(options.testApiIndex);
  applyDefaults(options, workingDirectory());

  // A dump folder that cannot be created does not stop the run.
  createDirectories(options.dumpPath.c_str());
  installCrashHandling(options.dumpPath, versionFromBanner(kTyxBanner));
  installInterruptWatch();
  initLogger(options.logLevel, options.logPath.c_str());
  TYXStatus::instance()->init();
  std::fflush(stdout);

  std::unique_ptr<ExportDriver> driver = createExportDriver();
  driver->setGpuId(options.gpuId);
  driver->setRpcAddress(options.rpcAddress, options.rpcPort);
  driver->setCacheDir(options.cachePath);
  driver->setVideoCodec(options.videoCodec);

  int result;
  if (options.jsonPath.empty() && options.testInputPath.empty()) {
    std::fprintf(stderr, "input or output path is null\n");
    result = 0;
  } else if (!options.testInputPath.empty()) {
    result = runTestInputRoad(*driver, options);
  } else {
    if (!pathExists(options.jsonPath)) {
      std::fprintf(stdout, "json file not Exist. jsonPath:%s\n", options.jsonPath.c_str());
      driver.reset();
      return 1;
    }
    result = runProjectRoad(*driver, options);
  }

  // A signal during the release ends the process only once it is done.
  runUninterrupted([&] { driver->release(); }, nullptr);
  if (interruptSignal() != 0) result = 128 + interruptSignal();
  std::fprintf(stderr, "exit code:%d\n", result);
  std::fflush(stderr);
  shutdownLogger();
  driver.reset();
  return result;
}
