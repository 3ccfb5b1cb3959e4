// The library's drawing off-screen: every layout drawn onto a picture of its
// size shows its controls at the layout's places (colours at known points);
// the pictures are kept for a person to look at.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control.h"

using namespace PelmUI;

namespace {

const std::string kThemes = std::string(TYX_BIN_DIR) + "/themes/";
const std::string kOut = std::string(TYX_BIN_DIR) + "/pelm_pictures/";

// Points are picture coordinates, with no window offset to add.
struct Probe {
  int x, y;
  unsigned rgb;
  const char* what;
};

struct Picture {
  const char* layout;
  int width, height;  // the size drawn at
  std::vector<Probe> probes;
  // A negative x means that no pointer is sent, which is what rows without this last value get.
  POINT hover{-1, -1};  // the pointer rests here first
};

// Some layouts appear twice, at rest and with the pointer on a control. The hovered rows also
// probe a neighbour, which must keep its resting colour: with the pointer at (70, 56) item 1320
// lights up and item 1310 does not.
const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> all = {
      {"MainWnd.xml", 1280, 800,
       {{600, 20, 0x14161a, "title bar 1010"}, {600, 400, 0x1b1e24, "page area 1050"},
        {1260, 4, 0x14161a, "close 1031 at rest"}, {1275, 38, 0x14161a, "close 1031 corner"}}},
      {"MainWnd.xml", 1280, 800, {{1244, 4, 0xe5484d, "close 1031 hovered"}, {1210, 4, 0x14161a, "max 1032"}},
       {1260, 20}},
      {"WebPageWnd.xml", 300, 200, {{150, 100, 0x1b1e24, "page 1201"}}},
      {"TrayMenu.xml", 140, 76,
       {{10, 8, 0x23272e, "item 1310"}, {10, 44, 0x23272e, "item 1320"}, {1, 38, 0x23272e, "menu"}}},
      {"TrayMenu.xml", 140, 76, {{10, 44, 0x343a44, "item 1320 hovered"}, {10, 8, 0x23272e, "item 1310"}},
       {70, 56}},
      {"OkCancelWnd.xml", 400, 200,
       {{200, 120, 0x1b1e24, "body"}, {282, 152, 0x3d7eff, "OK 1711"}, {178, 152, 0x2f343d, "Cancel 1712"}}},
      {"MsgBoxDlg.xml", 400, 200,
       {{200, 120, 0x1b1e24, "body"}, {282, 152, 0x3d7eff, "OK 1711"}, {178, 152, 0x2f343d, "Cancel 1712"},
        {0, 100, 0x2c313a, "border"}}},
      {"MsgBoxDlg.xml", 400, 200, {{282, 152, 0x5a92ff, "OK 1711 hovered"}, {178, 152, 0x2f343d, "Cancel 1712"}},
       {324, 164}},
      {"SettingWnd.xml", 520, 420,
       {{30, 82, 0x23272e, "path 1426"}, {399, 82, 0x2f343d, "open 1421"}, {399, 400 - 4, 0x3d7eff, "confirm 1441"},
        {160, 340, 0x1b1e24, "list 1450 hidden"}}},
      {"UpdateWnd.xml", 440, 280, {{220, 20, 0x1b1e24, "title"}, {220, 200, 0x1b1e24, "first page 1610"}}},
      {"AboutWnd.xml", 360, 220, {{180, 88, 0x3d7eff, "logo 2610"}, {20, 200, 0x1b1e24, "body"}}},
      {"WebCommonWnd.xml", 800, 560, {{400, 20, 0x14161a, "title line 1510"}, {400, 300, 0x1b1e24, "page 1520"}}},
  };
  return all;
}

// Cairo keeps an RGB24 pixel as a 32-bit word in native byte order whose top byte is unused, hence
// the mask. Rows are stride bytes apart, which need not be width * 4. There is no bounds check, so
// the point must lie inside the picture.
unsigned At(cairo_surface_t* s, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  return px & 0xffffff;
}

// The largest difference in any one channel. OK at rest, 0x3d7eff, against OK hovered, 0x5a92ff,
// gives 29 for red, 20 for green and 0 for blue, so 29: far beyond the tolerance of 2 used for the
// probes.
int Distance(unsigned a, unsigned b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  return d;
}

class PelmDraw : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; both theme files go into the one skin that the
  // tests share.
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(pelm::TheSkin().LoadFile(kThemes + "theme_Selvane.ui", &error)) << error;
    ASSERT_TRUE(pelm::TheSkin().LoadFile(kThemes + "theme_Selvane.xml", &error)) << error;
    mkdir(kOut.c_str(), 0755);
  }
  // Makes an object through its class factory, as a COM client would. The caller owns the
  // reference and must release it; the result is null when the class has no factory or the object
  // lacks the interface.
  template <class I>
  static I* Create(REFCLSID clsid) {
    IClassFactory* f = nullptr;
    pelm::GetClassObject(clsid, __uuidof(IClassFactory), reinterpret_cast<void**>(&f));
    I* object = nullptr;
    if (f) f->CreateInstance(nullptr, __uuidof(I), reinterpret_cast<void**>(&object));
    return object;
  }
};

TEST_F(PelmDraw, EveryLayoutShowsItsControlsAtTheirPlaces) {
  // Numbers the files, so a layout drawn twice keeps both pictures: 0_MainWnd.xml.png and
  // 1_MainWnd.xml.png.
  int n = 0;
  for (const Picture& p : Pictures()) {
    SCOPED_TRACE(p.layout);
    const std::u16string path = win32::Utf8ToUtf16(kThemes + p.layout);
    // In the order of the windows' load: the window, then its resource set.
    Ipelm_builder* builder = Create<Ipelm_builder>(CLSID_pelm_builder);
    Ipelm_window* window = nullptr;
    ASSERT_EQ(builder->Build(path.c_str(), 0, 0, &window), S_OK);
    Ipelm_resources* res = Create<Ipelm_resources>(CLSID_pelm_resources);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Load(0, path.c_str()), S_OK);
    // The cast reaches Resize, MouseMove and Draw on the library's own class, which lets the test
    // work without a real window. It holds only while the builder makes pelm::Window objects.
    auto* w = static_cast<pelm::Window*>(window);
    // Sized before the pointer move, so that the pointer meets the controls at their final places:
    // close 1031 is expected at x = 1260 only in a window 1280 wide.
    w->Resize(p.width, p.height);
    if (p.hover.x >= 0) w->MouseMove(p.hover.x, p.hover.y);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
    cairo_t* cr = cairo_create(s);
    w->Draw(cr);
    // The context is finished and the surface flushed before At reads the memory directly, as
    // cairo requires.
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const std::string file = kOut + std::to_string(n++) + "_" + p.layout + ".png";
    cairo_surface_write_to_png(s, file.c_str());
    for (const Probe& probe : p.probes)
      EXPECT_LE(Distance(At(s, probe.x, probe.y), probe.rgb), 2)
          << probe.what << " at " << probe.x << "," << probe.y << std::hex << ": 0x" << At(s, probe.x, probe.y)
          << " instead of 0x" << probe.rgb << " (" << file << ")";
    cairo_surface_destroy(s);
    window->Release();
    builder->Release();
    res->Release();
  }
}

TEST_F(PelmDraw, TheDownloadPageShowsItsProgress) {
  const std::u16string path = win32::Utf8ToUtf16(kThemes + "UpdateWnd.xml");
  Ipelm_builder* builder = Create<Ipelm_builder>(CLSID_pelm_builder);
  Ipelm_window* window = nullptr;
  ASSERT_EQ(builder->Build(path.c_str(), 0, 0, &window), S_OK);
  auto* w = static_cast<pelm::Window*>(window);
  w->Resize(440, 280);
  Ipelm_control* root = nullptr;
  window->GetRootControl(&root);
  Ipelm_control *first = nullptr, *download = nullptr, *bar = nullptr;
  root->FindChild(1610, TRUE, &first);
  root->FindChild(1650, TRUE, &download);
  root->FindChild(1651, TRUE, &bar);
  // ModifyStyle takes the bits to remove, then those to add. The first page is hidden and the
  // download page shown, otherwise the bar would not be visible in the picture.
  first->ModifyStyle(0, WS_VISIBLE);
  download->ModifyStyle(WS_VISIBLE, 0);
  Ipelm_progress* progress = nullptr;
  bar->QueryInterface(__uuidof(Ipelm_progress), reinterpret_cast<void**>(&progress));
  ASSERT_TRUE(progress);
  progress->SetPos(50);
  RECT r{};
  // Read after Resize, so the rectangle fits the size drawn below.
  bar->GetRect(&r);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 440, 280);
  cairo_t* cr = cairo_create(s);
  w->Draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_write_to_png(s, (kOut + "update_progress_50.png").c_str());
  // With the bar half full, one point is taken at a quarter of its width and one at three
  // quarters, both well away from the edge of the filled part. A bar from 40 to 400 would be read
  // at 130 and 310.
  const int mid = (r.top + r.bottom) / 2, quarter = r.left + (r.right - r.left) / 4;
  EXPECT_LE(Distance(At(s, quarter, mid), 0x3d7eff), 2) << "done part";
  EXPECT_LE(Distance(At(s, r.right - (r.right - r.left) / 4, mid), 0x2c313a), 2) << "part to go";
  cairo_surface_destroy(s);
  // Each pointer holds its own reference, even progress and bar, which lead to the same control.
  // The controls are let go before the window and the builder.
  for (IUnknown* u : std::initializer_list<IUnknown*>{progress, bar, download, first, root, window, builder}) u->Release();
}

TEST_F(PelmDraw, TextIsDrawnWithTheThemeFont) {
  const std::u16string path = win32::Utf8ToUtf16(kThemes + "MsgBoxDlg.xml");
  Ipelm_builder* builder = Create<Ipelm_builder>(CLSID_pelm_builder);
  Ipelm_window* window = nullptr;
  ASSERT_EQ(builder->Build(path.c_str(), 0, 0, &window), S_OK);
  auto* w = static_cast<pelm::Window*>(window);
  w->Resize(400, 200);
  // Sets the message, draws the whole window onto a fresh picture and counts the pixels near the
  // text colour. The window is kept between calls, so each call replaces the text of the one
  // before.
  auto count = [&](const char16_t* text) {
    Ipelm_control* root = nullptr;
    window->GetRootControl(&root);
    Ipelm_control* message = nullptr;
    root->FindChild(1713, TRUE, &message);
    Ipelm_text* t = nullptr;
    message->QueryInterface(__uuidof(Ipelm_text), reinterpret_cast<void**>(&t));
    t->SetText(text);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 200);
    cairo_t* cr = cairo_create(s);
    w->Draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    int light = 0;
    // Covers the message's area only, ending above the buttons so that their captions are not
    // counted.
    for (int y = 52; y < 130; ++y)
      for (int x = 28; x < 372; ++x)
        if (Distance(At(s, x, y), 0xc9ccd1) < 40) ++light;
    cairo_surface_destroy(s);
    t->Release();
    message->Release();
    root->Release();
    return light;
  };
  // The baseline: with no text nothing in the area has the text colour, so the later counts come
  // from the glyphs alone.
  EXPECT_EQ(count(u""), 0);
  const int shortText = count(u"OK");
  const int longText = count(u"本地缓存已清空，本地缓存已清空");
  EXPECT_GT(shortText, 10);
  // The long text has 15 characters against 2, so three times the pixels is a loose bound that
  // still fails if most of the Chinese glyphs are not drawn.
  EXPECT_GT(longText, 3 * shortText);
  window->Release();
  builder->Release();
}

}  // namespace
