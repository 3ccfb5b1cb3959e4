// The windowed output: chromium still renders off-screen; its screencast
// frames are painted into the browser window, and the window's mouse goes
// to the page as input events. Keys are the browser's own (OnKey).
//
// What chromium draws outside the page's own pixels has no place in the
// frames: a <select>'s popup is drawn inside the page instead, and the
// pointer's shape is told by a script of a world of our own.
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "context.h"
#include "view_output.h"

namespace cefimpl {

namespace {

// A frame larger than this is refused: chromium never needs more for a view.
constexpr int kMaxFrameSide = 8192;
constexpr size_t kMaxFrameBase64 = 96u << 20;
constexpr int kSettleMs = 150;

// The world our page script runs in: its globals and its binding are out of
// the page's reach, the document is shared.
constexpr char kWorld[] = "cef-windowed";
constexpr char kBinding[] = "__cefWindowed";

// In every document: a <select> that would open chromium's popup widget
// opens a list drawn in the page (in a closed shadow root, above
// everything) whose pick sets the value and fires "input" and "change" as
// the native one does; and the pointer's CSS cursor is reported when it
// changes.
const char kPageScript[] = R"JS((() => {
  const report = (k, v) => { try { globalThis.__cefWindowed(JSON.stringify({k, v})); } catch (e) {} };
  let open = null;
  const close = () => { if (open) { open.host.remove(); open = null; } };
  const show = (sel) => {
    close();
    const r = sel.getBoundingClientRect();
    const host = document.createElement('div');
    const root = host.attachShadow({mode: 'closed'});
    const list = document.createElement('div');
    list.style.cssText = 'background:#fff;color:#000;border:1px solid #767676;font:13px sans-serif;' +
        'overflow-y:auto;box-sizing:border-box;box-shadow:0 2px 6px rgba(0,0,0,.3);min-width:' + r.width + 'px';
    const rows = [];
    Array.from(sel.options).forEach((o, i) => {
      const row = document.createElement('div');
      row.textContent = o.label || o.text || ' ';
      const base = 'padding:2px 6px;white-space:pre;cursor:default;';
      const plain = base + (o.disabled ? 'color:#999;' : '') + (i === sel.selectedIndex ? 'background:#ddd;' : '');
      row.style.cssText = plain;
      if (!o.disabled) {
        row.onmouseenter = () => { row.style.cssText = base + 'background:#1e6fd9;color:#fff;'; };
        row.onmouseleave = () => { row.style.cssText = plain; };
      }
      row.onmousedown = (e) => {
        e.preventDefault();
        e.stopPropagation();
        if (o.disabled) return;
        close();
        if (sel.selectedIndex !== i) {
          sel.selectedIndex = i;
          sel.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
          sel.dispatchEvent(new Event('change', {bubbles: true}));
        }
      };
      rows.push(row);
      list.appendChild(row);
    });
    root.appendChild(list);
    const below = innerHeight - r.bottom, above = r.top;
    const down = below >= Math.min(200, above);
    list.style.maxHeight = Math.max(40, (down ? below : above) - 4) + 'px';
    host.style.cssText = 'position:fixed;z-index:2147483647;margin:0;padding:0;left:' + Math.max(0, r.left) + 'px;' +
        (down ? 'top:' + r.bottom + 'px' : 'bottom:' + (innerHeight - r.top) + 'px');
    document.documentElement.appendChild(host);
    if (rows[sel.selectedIndex]) rows[sel.selectedIndex].scrollIntoView({block: 'nearest'});
    open = {host, sel};
  };
  document.addEventListener('mousedown', (e) => {
    if (open && e.composedPath().includes(open.host)) return;
    const was = open && open.sel;
    close();
    const sel = e.target instanceof Element ? e.target.closest('select') : null;
    if (!sel || sel.multiple || sel.size > 1 || sel.disabled || e.button !== 0) return;
    e.preventDefault();
    sel.focus();
    if (was !== sel) show(sel);
  }, true);
  document.addEventListener('keydown', (e) => { if (open && e.key === 'Escape') { e.preventDefault(); close(); } }, true);
  addEventListener('blur', close);
  addEventListener('resize', close);
  document.addEventListener('scroll', (e) => { if (open && !e.composedPath().includes(open.host)) close(); }, true);
  const textTypes = /^(text|search|email|url|tel|password|number|date|datetime-local|month|time|week)$/;
  const kindOf = (el) => {
    if (!(el instanceof Element)) return 'default';
    const c = getComputedStyle(el).cursor;
    if (c && c !== 'auto') return c;
    if (el.closest('a[href],area[href]')) return 'pointer';
    if (el.isContentEditable || el instanceof HTMLTextAreaElement ||
        (el instanceof HTMLInputElement && textTypes.test(el.type))) return 'text';
    return 'default';
  };
  let last = '';
  document.addEventListener('mousemove', (e) => {
    const k = kindOf(e.composedPath()[0]);
    if (k !== last) { last = k; report('cursor', k); }
  }, true);
})();)JS";

// The platform cursor of a CSS cursor; the arrow for any other value.
LPCWSTR CursorOf(const std::string& css) {
  static const struct {
    const char* css;
    LPCWSTR id;
  } kCursors[] = {
      {"pointer", IDC_HAND},       {"text", IDC_IBEAM},          {"vertical-text", IDC_IBEAM},
      {"wait", IDC_WAIT},          {"progress", IDC_WAIT},       {"crosshair", IDC_CROSS},
      {"move", IDC_SIZEALL},       {"all-scroll", IDC_SIZEALL},  {"not-allowed", IDC_NO},
      {"no-drop", IDC_NO},         {"ns-resize", IDC_SIZENS},    {"n-resize", IDC_SIZENS},
      {"s-resize", IDC_SIZENS},    {"row-resize", IDC_SIZENS},   {"ew-resize", IDC_SIZEWE},
      {"e-resize", IDC_SIZEWE},    {"w-resize", IDC_SIZEWE},     {"col-resize", IDC_SIZEWE},
      {"nesw-resize", IDC_SIZENESW}, {"ne-resize", IDC_SIZENESW}, {"sw-resize", IDC_SIZENESW},
      {"nwse-resize", IDC_SIZENWSE}, {"nw-resize", IDC_SIZENWSE}, {"se-resize", IDC_SIZENWSE},
  };
  for (const auto& c : kCursors)
    if (css == c.css) return c.id;
  return IDC_ARROW;
}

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
    Json::Value binding;
    binding["name"] = kBinding;
    binding["executionContextName"] = kWorld;
    Send("Runtime.addBinding", binding);
    Json::Value script;
    script["source"] = kPageScript;
    script["worldName"] = kWorld;
    Send("Page.addScriptToEvaluateOnNewDocument", script);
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
    if (method == "Runtime.bindingCalled") {
      if (params["name"].asString() == kBinding) PageReport(params["payload"].asString());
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
      case WM_SETCURSOR:
        if (LOWORD(lParam) != HTCLIENT) return false;
        SetCursor(LoadCursorW(nullptr, cursor_));
        *result = TRUE;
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

  // PageReport: a report of our page script. It comes from the page's
  // process, so only a known cursor name changes anything.
  void PageReport(const std::string& payload) {
    if (payload.size() > 256) return;
    Json::Value report;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(payload.data(), payload.data() + payload.size(), &report, &errors) ||
        !report.isObject() || report["k"].asString() != "cursor" || !report["v"].isString())
      return;
    cursor_ = CursorOf(report["v"].asString());
    // Shown at once while the pointer is over the page.
    POINT pt{0, 0};
    if (GetCursorPos(&pt) && WindowFromPoint(pt) == hwnd_) SetCursor(LoadCursorW(nullptr, cursor_));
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
  LPCWSTR cursor_ = IDC_ARROW;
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
