// A render test that starts and ends with the shortcuts on and the
// framebuffer pool free, whatever a test in between switched.
#pragma once

#include <gtest/gtest.h>

#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/tyx_render_shortcuts.h"

namespace render_test {

class ShortcutsOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TYXFilterUtils::freeFboRecords();
    TYXRenderShortcuts::setEnabled(true);
  }
  void TearDown() override {
    TYXRenderShortcuts::setEnabled(true);
    TYXFilterUtils::freeFboRecords();
  }
};

}  // namespace render_test
