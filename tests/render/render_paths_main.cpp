// One GL context for the whole test binary, on Mesa's software renderer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "render_test_util.h"
#include "tyxgl.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  render_test::initTestLogging();
  tyxgl::StandaloneContext context;
  std::string error;
  if (!context.create(&error)) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
