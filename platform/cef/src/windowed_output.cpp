// The windowed output: chromium still renders off-screen; its screencast
// frames are painted into the browser window, and the window's mouse goes
// to the page as input events. Keys are the browser's own (OnKey).
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "context.h"
#include "view_output.h"

namespace cefimpl {

namespace {

// A frame larger than this is refused: chromium never needs more for a view.
constexpr int kMaxFrameSide = 8192;
constexpr size_t kMaxFrameBase64 = 96u << 20;
constexpr int kSettleMs = 150;

bool DecodeBase64(const std::string& in, std::vector<unsigned char>* out) {
  static const auto table = [] {
    std::vector<int> t(256, -1);
    const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(a[i])] = i;
    return t;
  }();
  out->clear();
  out->reserve(in.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : in) {
    if (ch == '=') break;
    int v = table[static_cast<unsigned char>(ch)];
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

struct PngReader {
  const unsigned char* p;
  size_t left;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (length > r->left) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->p, length);
  r->p += length;
  r->left -= length;
  return CAIRO_STATUS_SUCCESS;
}

// DecodeFrame: the PNG as an image surface, or null when it is not one or too large.
cairo_surface_t* DecodeFrame(const std::string& base64) {
  if (base64.size() > kMaxFrameBase64) return nullptr;
  std::vector<unsigned char> bytes;
  if (!DecodeBase64(base64, &bytes) || bytes.size() < 24) return nullptr;
  // The size is in the header: refuse before cairo allocates for it.
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(bytes.data(), sig, 8) != 0 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return nullptr;
  auto be32 = [&](size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           uint32_t{bytes[at + 3]};
  };
  if (be32(16) == 0 || be32(20) == 0 || be32(16) > kMaxFrameSide || be32(20) > kMaxFrameSide) return nullptr;
  PngReader r{bytes.data(), bytes.size()};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &r);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

bool OnDisplay(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  if (!dc) return false;
  cairo_t* cr = win32::DcCairo(dc);
  bool x = cr && cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_XCB;
  ReleaseDC(hwnd, dc);
  return x;
}

class WindowedOutput : public ViewOutput {
 public:
  WindowedOutput(HWND hwnd, const std::string& targetId, const std::string& session, int width, int height)
      : hwnd_(hwnd), session_(session), scale_(Ctx() ? Ctx()->device_scale : 1.0),
        inner_(MakeHeadlessOutput(targetId, session, Css(width), Css(height))), width_(width), height_(height) {
    // Headless chromium has no window focus to give: the page behaves as focused.
    Json::Value f;
    f["enabled"] = true;
    Send("Emulation.setFocusEmulationEnabled", f);
    StartScreencast();
  }
  ~WindowedOutput() override {
    *alive_ = false;
    Send("Page.stopScreencast", Json::Value());
    if (frame_) cairo_surface_destroy(frame_);
  }

  void Resize(int width, int height) override {
    inner_->Resize(Css(width), Css(height));
    if (width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    width_ = width;
    height_ = height;
    // The frames' bound follows the window.
    Send("Page.stopScreencast", Json::Value());
    StartScreencast();
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void Show(bool visible) override {
    inner_->Show(visible);
    if (!visible) return;
    // A minimised page's screencast may have stopped.
    Send("Page.stopScreencast", Json::Value());
    StartScreencast();
    InvalidateRect(hwnd_, nullptr, FALSE);
  }

  void Event(const std::string& method, const Json::Value& params) override {
    if (method == "Page.frameNavigated" && params["frame"]["parentId"].asString().empty()) {
      // A new document may live in another renderer, which knows nothing of the screencast.
      Send("Page.stopScreencast", Json::Value());
      StartScreencast();
      return;
    }
    if (method == "Page.loadEventFired") {
      Capture();
      return;
    }
    if (method != "Page.screencastFrame") return;
    Json::Value ack;
    ack["sessionId"] = params["sessionId"].asInt();
    Send("Page.screencastFrameAck", ack);
    int seen = ++frames_;
    const Json::Value& m = params["metadata"];
    Take(params["data"].asString(), m["deviceWidth"].asDouble(), m["deviceHeight"].asDouble());
    if (after_capture_) {
      after_capture_ = false;
      return;
    }
    // Chromium drops the frames made while this one waited for its ack: once
    // the page has settled, its last look is asked for.
    PostUi(
        [this, alive = alive_, seen] {
          if (*alive && frames_ == seen) Capture();
        },
        kSettleMs);
  }

  bool Message(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    switch (msg) {
      case WM_PAINT:
        Paint();
        return true;
      case WM_ERASEBKGND:
        *result = 1;
        return true;
      case WM_MOUSEMOVE:
        if (!tracking_) {
          TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd_, HOVER_DEFAULT};
          tracking_ = TrackMouseEvent(&t) != FALSE;
        }
        Mouse("mouseMoved", "none", wParam, lParam, 0);
        return true;
      case WM_MOUSELEAVE: {
        // The page's hover ends with the pointer outside its viewport.
        tracking_ = false;
        Send("Input.dispatchMouseEvent", MouseParams("mouseMoved", "none", 0, -1, -1, 0));
        return true;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDBLCLK: {
        bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
        clicks_ = dbl ? 2 : 1;
        if (GetFocus() != hwnd_) SetFocus(hwnd_);
        SetCapture(hwnd_);
        Mouse("mousePressed", ButtonOf(msg), wParam, lParam, clicks_);
        return true;
      }
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        Mouse("mouseReleased", ButtonOf(msg), wParam, lParam, clicks_);
        if (!(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && GetCapture() == hwnd_) ReleaseCapture();
        return true;
      case WM_MOUSEWHEEL:
      case WM_MOUSEHWHEEL: {
        // The wheel's position is in screen coordinates.
        POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(hwnd_, &pt);
        Json::Value p = MouseParams("mouseWheel", "none", LOWORD(wParam), pt.x, pt.y, 0);
        double notches = GET_WHEEL_DELTA_WPARAM(wParam) / static_cast<double>(WHEEL_DELTA);
        // Wheel up scrolls up; tilt right scrolls right.
        p["deltaX"] = msg == WM_MOUSEHWHEEL ? notches * 100 : 0;
        p["deltaY"] = msg == WM_MOUSEWHEEL ? -notches * 100 : 0;
        Send("Input.dispatchMouseEvent", p);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // Css: window pixels to the page's pixels; chromium renders at the device scale.
  int Css(int pixels) const {
    int v = static_cast<int>(pixels / scale_ + 0.5);
    return v > 0 ? v : 1;
  }

  static const char* ButtonOf(UINT msg) {
    switch (msg) {
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_RBUTTONDBLCLK:
        return "right";
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
      case WM_MBUTTONDBLCLK:
        return "middle";
      default:
        return "left";
    }
  }

  Json::Value MouseParams(const char* type, const char* button, WPARAM keys, int x, int y, int clicks) {
    // Window pixels to the page's pixels: the frame's size in page units over the window's.
    double sx = css_width_ > 0 && width_ > 0 ? css_width_ / width_ : 1.0;
    double sy = css_height_ > 0 && height_ > 0 ? css_height_ / height_ : 1.0;
    Json::Value p;
    p["type"] = type;
    p["x"] = x * sx;
    p["y"] = y * sy;
    p["button"] = button;
    int buttons = 0;
    if (keys & MK_LBUTTON) buttons |= 1;
    if (keys & MK_RBUTTON) buttons |= 2;
    if (keys & MK_MBUTTON) buttons |= 4;
    p["buttons"] = buttons;
    int mods = 0;
    if (GetKeyState(VK_MENU) & 0x8000) mods |= 1;
    if (keys & MK_CONTROL) mods |= 2;
    if (keys & MK_SHIFT) mods |= 8;
    p["modifiers"] = mods;
    p["clickCount"] = clicks;
    return p;
  }

  void Mouse(const char* type, const char* button, WPARAM wParam, LPARAM lParam, int clicks) {
    int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    Send("Input.dispatchMouseEvent", MouseParams(type, button, wParam, x, y, clicks));
  }

  void StartScreencast() {
    Send("Page.startScreencast", ScreencastParams());
    Capture();
  }

  Json::Value ScreencastParams() const {
    Json::Value p;
    p["format"] = "png";
    p["maxWidth"] = width_;
    p["maxHeight"] = height_;
    p["everyNthFrame"] = 1;
    return p;
  }

  // Capture: a page that does not change sends no frame: its present look is asked for once.
  void Capture() {
    auto* pt = Protocol();
    if (!pt) return;
    Json::Value c;
    c["format"] = "png";
    int seen = frames_;
    double w = Css(width_), h = Css(height_);
    pt->Send("Page.captureScreenshot", c, session_,
             [this, alive = alive_, seen, w, h](const Json::Value& r, const std::string& e) {
               if (!*alive) return;
               if (e.empty() && frames_ == seen) Take(r["data"].asString(), w, h);
               // A capture can leave the screencast silent: it starts again,
               // and the frame that restart sends is no news to settle on.
               after_capture_ = true;
               Send("Page.stopScreencast", Json::Value());
               Send("Page.startScreencast", ScreencastParams());
             });
  }

  void Take(const std::string& data, double cssWidth, double cssHeight) {
    cairo_surface_t* s = DecodeFrame(data);
    if (!s) return;
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = s;
    css_width_ = cssWidth;
    css_height_ = cssHeight;
    InvalidateRect(hwnd_, nullptr, FALSE);
  }

  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    if (cairo_t* cr = win32::DcCairo(dc)) {
      RECT client{0, 0, 0, 0};
      GetClientRect(hwnd_, &client);
      cairo_save(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      // What the frame does not cover yet (a resize on its way) stays white.
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      if (frame_) {
        int fw = cairo_image_surface_get_width(frame_), fh = cairo_image_surface_get_height(frame_);
        // The frame covers the page's viewport, which is the window's client area.
        double scaleX = static_cast<double>(client.right - client.left) / fw;
        double scaleY = static_cast<double>(client.bottom - client.top) / fh;
        cairo_scale(cr, scaleX, scaleY);
        cairo_set_source_surface(cr, frame_, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr),
                                 scaleX == 1.0 && scaleY == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_paint(cr);
      }
      cairo_restore(cr);
    }
    EndPaint(hwnd_, &ps);
  }

  void Send(const std::string& method, const Json::Value& params) {
    if (auto* pt = Protocol()) pt->Send(method, params, session_);
  }

  HWND hwnd_;
  std::string session_;
  double scale_;
  std::unique_ptr<ViewOutput> inner_;
  int width_, height_;
  double css_width_ = 0, css_height_ = 0;
  int clicks_ = 1;
  bool tracking_ = false;
  bool after_capture_ = false;
  int frames_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  cairo_surface_t* frame_ = nullptr;
};

}  // namespace

std::unique_ptr<ViewOutput> MakeWindowedOutput(HWND hwnd, const std::string& targetId, const std::string& session,
                                               int width, int height) {
  if (!hwnd || !OnDisplay(hwnd)) return nullptr;
  return std::make_unique<WindowedOutput>(hwnd, targetId, session, width, height);
}

}  // namespace cefimpl
