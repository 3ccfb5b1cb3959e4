// The main context over the process's command line (see main_context.h).
#pragma once

#include <memory>

#include "main_context.h"

namespace client {

class MainContextImpl : public MainContext {
 public:
  // Reads the options from the command line; terminate_when_all_windows_closed
  // is kept for the root window manager.
  MainContextImpl(CefRefPtr<CefCommandLine> command_line, bool terminate_when_all_windows_closed);

  std::string GetConsoleLogPath() override;
  std::string GetDownloadPath(const std::string& file_name) override;
  std::string GetAppWorkingDirectory() override;
  std::string GetMainURL() override;
  cef_color_t GetBackgroundColor() override;
  bool UseChromeRuntime() override;
  bool UseViews() override;
  bool UseWindowlessRendering() override;
  bool TouchEventsEnabled() override;
  bool UseDefaultPopup() override;
  void PopulateSettings(CefSettings* settings) override;
  void PopulateBrowserSettings(CefBrowserSettings* settings) override;
  void PopulateOsrSettings(OsrRendererSettings* settings) override;
  RootWindowManager* GetRootWindowManager() override;
  CRenderProcess* GetRenderProcess() override;
  void SetRenderProcess(CRenderProcess* process) override;
  IClientHandlerAdapterDelegate* GetAdapterDelegate() override;
  void SetAdapterDelegate(IClientHandlerAdapterDelegate* delegate) override;
  ~MainContextImpl() override;

  // ReleaseRootWindowManager: drops the root window manager (none here).
  void ReleaseRootWindowManager();
  // MarkShutdown: the host has shut CEF down.
  void MarkShutdown() { shutdown_ = true; }
  bool IsShutdown() const { return shutdown_; }
  cef_color_t GetBrowserBackgroundColor() const { return browser_background_color_; }
  int GetWindowlessFrameRate() const { return windowless_frame_rate_; }

  // ParseColor: black, blue, green, red, white (any case) as ARGB; 0 otherwise.
  static cef_color_t ParseColor(const std::string& color);

 private:
  CefRefPtr<CefCommandLine> command_line_;
  const bool terminate_when_all_windows_closed_;
  bool initialized_ = false;
  bool shutdown_ = false;
  std::string main_url_;
  cef_color_t background_color_ = 0;
  cef_color_t browser_background_color_ = 0;
  bool use_windowless_rendering_ = false;
  int windowless_frame_rate_ = 0;
  bool use_chrome_runtime_ = false;
  bool use_views_ = false;
  std::unique_ptr<RootWindowManager> root_window_manager_;
  bool shared_texture_enabled_ = false;
  bool external_begin_frame_enabled_ = false;
  CRenderProcess* render_process_ = nullptr;
  IClientHandlerAdapterDelegate* adapter_delegate_ = nullptr;
};

}  // namespace client
