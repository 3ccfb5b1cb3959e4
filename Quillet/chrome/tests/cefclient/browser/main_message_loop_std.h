// The main loop over CEF's own message loop.
#pragma once

#include "main_message_loop.h"

namespace client {

class MainMessageLoopStd : public MainMessageLoop {
 public:
  MainMessageLoopStd() = default;
  int Run() override;
  void Quit() override;
  void PostTask(CefRefPtr<CefTask> task) override;
  bool RunsTasksOnCurrentThread() const override;
  void SetCurrentModelessDialog(HWND hWndDialog) override;

 private:
  DISALLOW_COPY_AND_ASSIGN(MainMessageLoopStd);
};

}  // namespace client
