// The creatable objects (application, builder, resource set), the skin with
// its theme loader and scope table, and the library's exports.
#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "control.h"

namespace pelm {
namespace {

template <class I>
HRESULT Answer(I* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != __uuidof(IUnknown) && iid != __uuidof(I)) return E_NOINTERFACE;
  *out = self;
  self->AddRef();
  return S_OK;
}

// A panel or font the skin handed out: its kind and name.
class Resource final : public PelmUI::Ipelm_panel, public PelmUI::Ipelm_font, public RefCounted {
 public:
  Resource(int kind, std::string name) : kind(kind), name(std::move(name)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is the panel side even for a font, so two queries for it compare equal. The panel
    // and font interfaces are answered only for the matching kind.
    if (iid == __uuidof(IUnknown) || (kind == PelmUI::kResourcePanel && iid == __uuidof(PelmUI::Ipelm_panel)))
      *out = static_cast<PelmUI::Ipelm_panel*>(this);
    else if (kind == PelmUI::kResourceFont && iid == __uuidof(PelmUI::Ipelm_font))
      *out = static_cast<PelmUI::Ipelm_font*>(this);
    else if (iid == kResourceIid)
      *out = this;
    else
      return E_NOINTERFACE;
    Ref();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  // Private id by which ResourceName tells the library's own resources from other objects.
  // QueryInterface answers it with the Resource* itself, so the receiver must cast the void* back
  // to exactly Resource*, not to one of its bases.
  static constexpr GUID kResourceIid = win32::GuidFromText("4C7E2A19-83B5-4D6F-9A02-B1E3C5D7F968");
  int kind;
  std::string name;
};

// A fixed table of counted object references, where null marks an empty entry. App::GetScopes
// hands the same instance to every caller, so an object set through one pointer is seen through
// the others.
class Scopes final : public PelmUI::Ipelm_scopes, public RefCounted {
 public:
  ~Scopes() override {
    for (IUnknown*& e : entries_)
      if (e) e->Release();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Answer<PelmUI::Ipelm_scopes>(this, iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  STDMETHODIMP SetScope(int index, IUnknown* object) override {
    if (index < 0 || index >= kEntries) return E_INVALIDARG;
    // The new object is counted before the old one is released; otherwise setting the object an
    // entry already holds could destroy it in between.
    if (object) object->AddRef();
    if (entries_[index]) entries_[index]->Release();
    entries_[index] = object;
    return S_OK;
  }
  STDMETHODIMP ClearScope(int index) override { return SetScope(index, nullptr); }
  STDMETHODIMP GetScope(int index, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (index < 0 || index >= kEntries) return E_INVALIDARG;
    // An empty entry gives S_FALSE with a null pointer. SUCCEEDED accepts that code, so a caller
    // must test the pointer as well.
    if (!entries_[index]) return S_FALSE;
    *object = entries_[index];
    (*object)->AddRef();
    return S_OK;
  }
  PELM_SLOT_IMPL(3) PELM_SLOT_IMPL(4) PELM_SLOT_IMPL(5) PELM_SLOT_IMPL(6) PELM_SLOT_IMPL(7)
  PELM_SLOT_IMPL(8) PELM_SLOT_IMPL(9) PELM_SLOT_IMPL(10) PELM_SLOT_IMPL(11) PELM_SLOT_IMPL(12)

 private:
  static constexpr int kEntries = 8;
  IUnknown* entries_[kEntries] = {};
};

// The COM face of the skin: lookups and loads are passed to TheSkin(). Both interfaces share one
// reference count, and IUnknown is answered with the Ipelm_skin side to keep one identity.
class SkinObject final : public PelmUI::Ipelm_skin, public PelmUI::Ipelm_theme_loader, public RefCounted {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(PelmUI::Ipelm_skin))
      *out = static_cast<PelmUI::Ipelm_skin*>(this);
    else if (iid == __uuidof(PelmUI::Ipelm_theme_loader))
      *out = static_cast<PelmUI::Ipelm_theme_loader*>(this);
    else
      return E_NOINTERFACE;
    Ref();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }

  // Looks a name up without creating anything: an unknown name, or a kind other than panel and
  // font, ends in S_FALSE and null. On success the new Resource's first reference passes to the
  // caller, so there is no Release here.
  STDMETHODIMP FindResource(int kind, LPCWSTR name, IUnknown** resource) override {
    if (!resource) return E_POINTER;
    *resource = nullptr;
    const std::string n = Utf8(name);
    const bool known = kind == PelmUI::kResourcePanel  ? TheSkin().FindPanel(n) != nullptr
                       : kind == PelmUI::kResourceFont ? TheSkin().FindFont(n) != nullptr
                                                       : false;
    if (!known) return S_FALSE;
    *resource = static_cast<PelmUI::Ipelm_panel*>(new Resource(kind, n));
    return S_OK;
  }
  STDMETHODIMP SetThemePath(LPCWSTR path) override {
    themePath_ = PathFromWide(path);
    return S_OK;
  }
  STDMETHODIMP FindOrCreateResource(REFIID iid, int kind, LPCWSTR name, void** resource) override {
    if (!resource) return E_POINTER;
    *resource = nullptr;
    const std::string n = Utf8(name);
    if (n.empty()) return E_INVALIDARG;
    if (kind == PelmUI::kResourcePanel)
      TheSkin().PanelFromName(n);
    else if (kind == PelmUI::kResourceFont)
      TheSkin().FontFromName(n);
    else
      return E_INVALIDARG;
    // The creation reference is dropped after the query. On success the caller's reference
    // remains; on a mismatch, such as the font interface asked of a panel, the Release deletes the
    // object.
    Resource* r = new Resource(kind, n);
    HRESULT hr = r->QueryInterface(iid, resource);
    r->Release();
    return hr;
  }
  STDMETHODIMP LoadTheme(LPCWSTR path) override { return Load(path); }
  STDMETHODIMP LoadPackage(LPCWSTR path) override { return Load(path); }
  PELM_SLOT_IMPL(4) PELM_SLOT_IMPL(5)

 private:
  // Themes and packages load the same way. The loader's error text ends here, and the caller sees
  // only E_FAIL.
  HRESULT Load(LPCWSTR path) {
    std::string error;
    return TheSkin().LoadFile(PathFromWide(path), &error) ? S_OK : E_FAIL;
  }
  std::string themePath_;
};

// Both are created on first request and kept by their creation reference: the first GetSkin leaves
// a count of 2, one of them for this pointer, so a caller's matching Release cannot delete the
// object.
SkinObject* g_skin = nullptr;
Scopes* g_scopes = nullptr;

class App final : public PelmUI::Ipelm_app, public RefCounted {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Answer<PelmUI::Ipelm_app>(this, iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  STDMETHODIMP CreateControl(REFCLSID clsid, REFIID iid, LPCWSTR markup, void** control) override {
    if (!control) return E_POINTER;
    *control = nullptr;
    if (clsid != PelmUI::CLSID_pelm_control) return CLASS_E_CLASSNOTAVAILABLE;
    std::string error;
    // ReadMarkup returns a reference this method owns. Releasing it after the query leaves the
    // caller's alone, or destroys the tree when iid is not supported.
    Control* c = ReadMarkup(Utf8(markup), &error);
    if (!c) return E_FAIL;
    HRESULT hr = c->QueryInterface(iid, control);
    c->Release();
    return hr;
  }
  STDMETHODIMP GetScopes(PelmUI::Ipelm_scopes** scopes) override {
    if (!scopes) return E_POINTER;
    if (!g_scopes) g_scopes = new Scopes;
    *scopes = g_scopes;
    g_scopes->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetSkin(PelmUI::Ipelm_skin** skin) override {
    if (!skin) return E_POINTER;
    if (!g_skin) g_skin = new SkinObject;
    *skin = g_skin;
    g_skin->AddRef();
    return S_OK;
  }
  PELM_SLOT_IMPL(4)
};

// A layout file: its root element, checked.
bool ReadLayoutFile(const std::string& path, tinyxml2::XMLDocument* doc) {
  // The elements belong to doc, so the caller must keep it alive as long as it uses the root. An
  // unreadable file and a wrong root element both give false.
  if (doc->LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* root = doc->RootElement();
  return root && !std::strcmp(root->Name(), "layout");
}

// EnterLayoutImages: the images a layout names in its <resources>, entered
// into the skin; false when one is malformed.
bool EnterLayoutImages(const tinyxml2::XMLElement* layout, const std::string& path) {
  // Keeps the trailing slash: "/a/b/main.xml" gives "/a/b/". Without any slash, npos + 1 wraps to
  // 0 and the folder is empty, so file names stay relative as written.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  const tinyxml2::XMLElement* res = layout->FirstChildElement("resources");
  // A layout without <resources> skips the loop and succeeds. Images are entered one at a time, so
  // those before a malformed one stay in the skin even though the result is false.
  for (const tinyxml2::XMLElement* i = res ? res->FirstChildElement("image") : nullptr; i;
       i = i->NextSiblingElement("image")) {
    const char* name = i->Attribute("name");
    const char* file = i->Attribute("file");
    const char* glyph = i->Attribute("glyph");
    const char* color = i->Attribute("color");
    Image img;
    // The two negations are equal when both or neither of file and glyph are given, so exactly one
    // is required. A color is optional but must parse.
    if (!name || !file == !glyph || (color && !ParseColor(color, &img.color))) return false;
    img.name = name;
    if (file) img.file = file[0] == '/' ? file : folder + file;
    if (glyph) img.glyph = glyph;
    img.width = i->IntAttribute("width", 16);
    // A missing height follows the width: width 24 alone gives 24 by 24, and neither gives 16 by
    // 16.
    img.height = i->IntAttribute("height", img.width);
    if (img.width <= 0 || img.height <= 0 || img.width > 4096 || img.height > 4096) return false;
    TheSkin().AddImage(img);
  }
  return true;
}

class Builder final : public PelmUI::Ipelm_builder, public RefCounted {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Answer<PelmUI::Ipelm_builder>(this, iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  STDMETHODIMP Build(LPCWSTR layoutPath, DWORD hostWindow, DWORD, PelmUI::Ipelm_window** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    tinyxml2::XMLDocument doc;
    const std::string path = PathFromWide(layoutPath);
    // The layout's own images first: its controls name them.
    if (!ReadLayoutFile(path, &doc) || !EnterLayoutImages(doc.RootElement(), path)) return E_FAIL;
    const tinyxml2::XMLElement* e = doc.RootElement();
    // With a null file the printer writes to memory, in compact form. The root element becomes
    // text again because ReadMarkup takes markup, the same way in as App::CreateControl.
    tinyxml2::XMLPrinter printer(nullptr, true);
    e->Accept(&printer);
    std::string error;
    Control* root = ReadMarkup(printer.CStr(), &error);
    if (!root) return E_FAIL;
    HWND host = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(hostWindow));
    // The layout's size is in unscaled pixels. Without a usable host this scaled size is the
    // root's size, 0 where an attribute is missing.
    const int width = Scale(e->IntAttribute("width", 0)), height = Scale(e->IntAttribute("height", 0));
    RECT client{0, 0, width, height};
    if (host && IsWindow(host)) {
      // SetWindowPos sets the outer size, frame included, so the client area is read back
      // afterwards. All this comes before AttachHost, so the resize does not reach the new Window
      // as WM_SIZE.
      if (width > 0 && height > 0)
        SetWindowPos(host, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      GetClientRect(host, &client);
    }
    // A handle that is no longer a window becomes null; AttachHost then returns at once, and the
    // tree exists without painting or input.
    Window* w = new Window(host && IsWindow(host) ? host : nullptr, root, client.right, client.bottom);
    AttachHost(w);
    *window = w;
    return S_OK;
  }
  PELM_SLOT_IMPL(3) PELM_SLOT_IMPL(4) PELM_SLOT_IMPL(5) PELM_SLOT_IMPL(6)
};

// Holds no images itself: Load enters them into TheSkin(), where GetImageId looks them up, so ids
// do not depend on which Resources object did the loading.
class Resources final : public PelmUI::Ipelm_resources, public RefCounted {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Answer<PelmUI::Ipelm_resources>(this, iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Ref(); }
  STDMETHODIMP_(ULONG) Release() override { return Unref(); }
  STDMETHODIMP Load(DWORD, LPCWSTR layoutPath) override {
    const std::string path = PathFromWide(layoutPath);
    tinyxml2::XMLDocument doc;
    if (!ReadLayoutFile(path, &doc) || !EnterLayoutImages(doc.RootElement(), path)) return E_FAIL;
    return S_OK;
  }
  STDMETHODIMP_(int) GetImageId(LPCWSTR name) override { return TheSkin().ImageId(Utf8(name)); }
  PELM_SLOT_IMPL(3) PELM_SLOT_IMPL(4) PELM_SLOT_IMPL(5) PELM_SLOT_IMPL(6) PELM_SLOT_IMPL(7)
  PELM_SLOT_IMPL(8) PELM_SLOT_IMPL(9) PELM_SLOT_IMPL(10) PELM_SLOT_IMPL(11) PELM_SLOT_IMPL(13)
  PELM_SLOT_IMPL(14) PELM_SLOT_IMPL(15) PELM_SLOT_IMPL(16) PELM_SLOT_IMPL(17)
};

// Creates a T and answers iid from it. The object starts with one reference, which is released
// after the query, so a refused iid leaves nothing behind.
template <class T, class I>
HRESULT CreateInto(REFIID iid, void** out) {
  T* object = new T;
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

class Factory final : public IClassFactory {
 public:
  explicit Factory(HRESULT (*create)(REFIID, void**)) : create_(create) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Answer<IClassFactory>(this, iid, out); }
  // Factories are static objects inside GetClassObject, so the counts are constants and Release
  // never deletes.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return create_(iid, out);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  HRESULT (*create_)(REFIID, void**);
};

// Control needs a Kind to be constructed, which CreateInto cannot supply. A control made this way
// starts as an empty panel, without markup.
HRESULT CreateControlObject(REFIID iid, void** out) {
  Control* c = new Control(Kind::Panel);
  HRESULT hr = c->QueryInterface(iid, out);
  c->Release();
  return hr;
}

}  // namespace

std::string ResourceName(IUnknown* resource) {
  void* r = nullptr;
  if (!resource || FAILED(resource->QueryInterface(Resource::kResourceIid, &r)) || !r) return std::string();
  Resource* res = static_cast<Resource*>(r);
  // The name is copied before Release, which may delete the resource.
  std::string name = res->name;
  res->Release();
  return name;
}

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The factories are built on the first call and shared by later ones; each one carries only the
  // function that creates its class.
  static Factory app(&CreateInto<App, PelmUI::Ipelm_app>);
  static Factory builder(&CreateInto<Builder, PelmUI::Ipelm_builder>);
  static Factory resources(&CreateInto<Resources, PelmUI::Ipelm_resources>);
  static Factory control(&CreateControlObject);
  Factory* f = clsid == PelmUI::CLSID_pelm_app         ? &app
               : clsid == PelmUI::CLSID_pelm_builder   ? &builder
               : clsid == PelmUI::CLSID_pelm_resources ? &resources
               : clsid == PelmUI::CLSID_pelm_control   ? &control
                                                       : nullptr;
  // An unknown class is told apart from a known class asked for an unsupported interface, which
  // the query below answers with E_NOINTERFACE. The out pointer is null in both cases.
  if (!f) return CLASS_E_CLASSNOTAVAILABLE;
  return f->QueryInterface(iid, out);
}

}  // namespace pelm
