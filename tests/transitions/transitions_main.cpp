// One GL context for the whole transition test binary, on Mesa's software
// renderer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "helper/tyx_logger.h"
#include "tyxgl.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Level 1 formats every debug line; only warnings and errors reach the console.
  initLogger(1, nullptr);
  FLAGS_logtostderr = false;
  for (int severity = google::GLOG_INFO; severity <= google::GLOG_FATAL; ++severity) {
    google::SetLogDestination(severity, "");
  }
  FLAGS_stderrthreshold = google::GLOG_WARNING;
  tyxgl::StandaloneContext context;
  std::string error;
  if (!context.create(&error)) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
