// The headless output: the page target's window bounds follow the view.
#include "context.h"
#include "view_output.h"

namespace cefimpl {

namespace {

class HeadlessOutput : public ViewOutput {
 public:
  HeadlessOutput(const std::string& targetId, const std::string& session, int width, int height)
      : session_(session), width_(width), height_(height) {
    Json::Value p;
    p["targetId"] = targetId;
    // The window id comes later; sizes asked for meanwhile are applied then.
    if (auto* pt = Protocol()) {
      pt->Send("Browser.getWindowForTarget", p, "", [this, alive = alive_](const Json::Value& r, const std::string& e) {
        if (!*alive || !e.empty()) return;
        window_id_ = r["windowId"].asInt();
        Apply();
      });
    }
  }
  ~HeadlessOutput() override { *alive_ = false; }

  void Resize(int width, int height) override {
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    Apply();
  }
  void Show(bool visible) override {
    visible_ = visible;
    Apply();
  }

 private:
  void Apply() {
    auto* pt = Protocol();
    if (!pt || window_id_ < 0) return;
    Json::Value p;
    p["windowId"] = window_id_;
    // A window's state and its size are set in separate calls.
    if (!visible_) {
      p["bounds"]["windowState"] = "minimized";
      pt->Send("Browser.setWindowBounds", p, "");
      return;
    }
    p["bounds"]["windowState"] = "normal";
    pt->Send("Browser.setWindowBounds", p, "");
    // The page's viewport is the view's client area exactly.
    Json::Value q;
    q["width"] = width_;
    q["height"] = height_;
    q["deviceScaleFactor"] = 0;
    q["mobile"] = false;
    pt->Send("Emulation.setDeviceMetricsOverride", q, session_);
  }

  std::string session_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int window_id_ = -1;
  int width_, height_;
  bool visible_ = true;
};

}  // namespace

std::unique_ptr<ViewOutput> MakeHeadlessOutput(const std::string& targetId, const std::string& session, int width,
                                               int height) {
  return std::make_unique<HeadlessOutput>(targetId, session, width, height);
}

}  // namespace cefimpl
