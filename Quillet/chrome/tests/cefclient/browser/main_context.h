// The process-wide main context of the browser process: the browser-window
// options read once from the command line, and the settings built from them.
#pragma once

#include <string>

#include "include/cef_base.h"
#include "include/cef_command_line.h"

class CRenderProcess;
class IClientHandlerAdapterDelegate;

namespace client {

// The off-screen renderer's settings as the context fills them.
struct OsrRendererSettings {
  bool show_update_rect = false;
  cef_color_t background_color = 0;
  bool shared_texture_enabled = false;
  bool external_begin_frame_enabled = false;
  int begin_frame_rate = 0;
};

class RootWindowManager;

class MainContext {
 public:
  // Get: the single context, null when none exists.
  static MainContext* Get();

  virtual std::string GetConsoleLogPath() = 0;
  virtual std::string GetDownloadPath(const std::string& file_name) = 0;
  virtual std::string GetAppWorkingDirectory() = 0;
  virtual std::string GetMainURL() = 0;
  virtual cef_color_t GetBackgroundColor() = 0;
  virtual bool UseChromeRuntime() = 0;
  virtual bool UseViews() = 0;
  virtual bool UseWindowlessRendering() = 0;
  virtual bool TouchEventsEnabled() = 0;
  virtual bool UseDefaultPopup() = 0;
  virtual void PopulateSettings(CefSettings* settings) = 0;
  virtual void PopulateBrowserSettings(CefBrowserSettings* settings) = 0;
  virtual void PopulateOsrSettings(OsrRendererSettings* settings) = 0;
  virtual RootWindowManager* GetRootWindowManager() = 0;
  virtual CRenderProcess* GetRenderProcess() = 0;
  virtual void SetRenderProcess(CRenderProcess* process) = 0;
  virtual IClientHandlerAdapterDelegate* GetAdapterDelegate() = 0;
  virtual void SetAdapterDelegate(IClientHandlerAdapterDelegate* delegate) = 0;

 protected:
  MainContext();
  virtual ~MainContext();

 private:
  DISALLOW_COPY_AND_ASSIGN(MainContext);
};

}  // namespace client
