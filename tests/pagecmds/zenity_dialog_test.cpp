// The open-file dialog as the user sees it: zenity on a display of the
// test's own, a path typed into it, and the path back to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "Cutils.h"
#include "temp_folder.h"
#include "x11_session.h"

namespace {

TEST(ZenityDialog, TheTypedFileComesBack) {
  unsetenv("WIN32_DIALOG_ANSWERS");
  ASSERT_TRUE(x11test::StartDisplay());
  TempFolder dir;
  dir.Write("clips/one.mp4", "x");
  std::vector<CString> paths;
  std::atomic<bool> done{false};
  std::thread picker([&] {
    paths = Cutils::SelectLocalFile({{u"Video", u"*.mp4", 1}}, nullptr, false);
    done = true;
  });
  // The dialog appears; the user types the path and confirms.
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    shown = x11test::Xdotool({"search", "--name", "^Open$"});
    if (!shown) x11test::Pump(100);
  }
  ASSERT_TRUE(shown) << "no dialog window";
  // A keystroke may come before the dialog takes input: the user tries again.
  for (int attempt = 0; attempt < 4 && !done; ++attempt) {
    x11test::Pump(500);
    x11test::Xdotool({"search", "--name", "^Open$", "windowactivate", "--sync"});
    x11test::Xdotool({"key", "ctrl+l"});
    x11test::Pump(300);
    x11test::Xdotool({"key", "ctrl+a"});
    x11test::Xdotool({"type", "--delay", "5", dir.Path() + "/clips/one.mp4"});
    x11test::Pump(300);
    x11test::Xdotool({"key", "Return"});
    for (int i = 0; i < 30 && !done; ++i) x11test::Pump(100);
  }
  if (!done) x11test::Xdotool({"search", "--name", "^Open$", "windowkill"});
  picker.join();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(win32::Utf16ToUtf8(paths[0].GetString()), dir.Path() + "/clips/one.mp4");
}

}  // namespace
