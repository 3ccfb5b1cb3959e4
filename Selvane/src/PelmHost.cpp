/*
 * Brings the skin library up through its COM class objects and keeps the application, skin and
 * scope objects in file-level pointers that the later helpers read. InitPelmUI has to fill those
 * pointers first: the font, panel and scope helpers raise _com_error with E_POINTER while the one
 * they need is null. LoadSkinLayout does not use them; it asks the loaded module for a builder,
 * lets that build a window from the layout file, and takes the root control from the window.
 * CAtlAdviser works on its own and remembers the cookie of each connection so that it can be ended
 * later.
 */
#include "PelmHost.h"

#include "Cutils.h"
#include "SupportLibrary.h"
#include "atlwin.h"
#include "comdef.h"

using ATL::CComPtr;
using namespace PelmUI;

// ATL builds the handler call from these tables, so the count (4 here, 3 below) must equal the
// number of types listed, and their order must be that of the handler's parameters.
ATL::_ATL_FUNC_INFO g_PelmControlMessageInfo = {CC_STDCALL, VT_I4, 4, {VT_UI4, VT_UI4, VT_UI4, VT_DISPATCH}};
ATL::_ATL_FUNC_INFO g_PelmStateChangeInfo = {CC_STDCALL, VT_I4, 3, {VT_UI4, VT_UI4, VT_DISPATCH}};

namespace {

// Held until the process ends; a new start-up replaces them.
Ipelm_app* g_app = nullptr;
Ipelm_skin* g_skin = nullptr;
Ipelm_scopes* g_scopes = nullptr;

// Takes over the reference the caller holds, without an AddRef, and gives up the one in the slot.
// A null object just empties the slot.
void Replace(IUnknown** slot, IUnknown* object) {
  if (*slot) (*slot)->Release();
  *slot = object;
}

// A missing or unreachable path is reported as INVALID_FILE_ATTRIBUTES, so false covers that case
// as well as a folder.
bool IsFile(const CString& path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// ProcAs: an export of the module as the function type it has.
template <class F>
F ProcAs(HMODULE module, LPCSTR name) {
  // A null module gives a null function, so callers need to test only the result.
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

LPFNGETCLASSOBJECT ClassObjectEntry() {
  // GetModuleHandleW neither loads the library nor counts a reference: the entry is null before
  // the library is loaded and usable only while it stays loaded.
  HMODULE module = GetModuleHandleW(u"pelm64.dll");
  return ProcAs<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
}

// Stops at the first required step that fails and leaves what earlier steps stored. With the
// package missing, for example, g_app and g_skin are already set when false is returned.
bool StartSteps() {
  // 1-3: the library from the themes folder, loaded.
  const CString themes = Cutils::GetThemesPath();
  // The working directory is changed for the whole process; InitPelmUI sets it again whichever
  // return is taken below.
  SetCurrentDirectoryW(themes);
  CString path = LocateSupportLibrary(u"pelm64.dll");
  if (!SupportLibraryExists(path) || !LoadLibrarySystem32(path)) return false;
  // 4: DPI awareness when the library offers it.
  SetCurrentDirectoryW(themes);
  path = LocateSupportLibrary(u"pelm64.dll");
  if (SupportLibraryExists(path)) {
    if (HMODULE module = LoadSupportModule(path)) {
      typedef void (*SetDpiFlag)(int);
      // Without this export the process's DPI awareness is left alone. With it, the process is
      // made aware first and the library is told afterwards, before any of its objects is created.
      if (auto setDpiFlag = ProcAs<SetDpiFlag>(module, "set_dpi_flag")) {
        typedef BOOL (*SetAware)();
        HMODULE user32 = GetModuleHandleW(u"user32.dll");
        if (!user32) user32 = LoadLibraryW(u"user32.dll");
        if (auto aware = ProcAs<SetAware>(user32, "SetProcessDPIAware"))
          aware();
        setDpiFlag(1);
      }
    }
  }
  // 5-6: the application object.
  LPFNGETCLASSOBJECT entry = ClassObjectEntry();
  // The old application object goes before the entry is tested, so a start-up that fails here
  // leaves App() null instead of handing out the previous object.
  Replace(reinterpret_cast<IUnknown**>(&g_app), nullptr);
  if (!entry) return false;
  Ipelm_app* app = nullptr;
  SkinHelper::CreateSkinObject(entry, CLSID_pelm_app, __uuidof(Ipelm_app), reinterpret_cast<void**>(&app));
  if (!app) return false;
  // The slot was emptied above, so a plain assignment is enough; it keeps the reference that
  // CreateInstance returned.
  g_app = app;
  // 7: the skin and its theme loader.
  Ipelm_skin* skin = nullptr;
  g_app->GetSkin(&skin);
  Replace(reinterpret_cast<IUnknown**>(&g_skin), skin);
  if (!g_skin) return false;
  CComPtr<Ipelm_theme_loader> loader;
  g_skin->QueryInterface(__uuidof(Ipelm_theme_loader), reinterpret_cast<void**>(&loader));
  if (!loader) return false;
  // 8: the resource package must be there, and readable.
  const CString package = Cutils::GetThemesPath(u"theme_Selvane.ui");
  if (!IsFile(package) || FAILED(loader->LoadPackage(package))) return false;
  // 9: the theme over it, when there is one.
  const CString theme = Cutils::GetThemesPath(u"theme_Selvane.xml");
  // The result is not looked at: unlike the package, a theme that is absent or does not load does
  // not stop the start-up.
  loader->LoadTheme(theme);
  g_skin->SetThemePath(theme);
  // 10: the scope table.
  Ipelm_scopes* scopes = nullptr;
  g_app->GetScopes(&scopes);
  Replace(reinterpret_cast<IUnknown**>(&g_scopes), scopes);
  return g_scopes != nullptr;
}

}  // namespace

bool InitPelmUI() {
  const bool ok = StartSteps();
  // StartSteps has many early returns, so the directory is set here, once, after all of them.
  SetCurrentDirectoryW(Cutils::GetAppPath());
  return ok;
}

// Module and export are looked up on each call, so it may be called before start-up:
// PelmScale(1024) is then simply 1024.
int PelmScale(int length) {
  HMODULE module = GetModuleHandleW(LocateSupportLibrary(u"pelm64.dll"));
  typedef int (*Scale)(int);
  auto scale = ProcAs<Scale>(module, "scale");
  return scale ? scale(length) : length;
}

namespace PelmHost {
Ipelm_app* App() { return g_app; }
Ipelm_skin* Skin() { return g_skin; }
Ipelm_scopes* Scopes() { return g_scopes; }
}  // namespace PelmHost

void RegisterSkinDialogTemplate() {
  // The initialiser of a local static runs on the first call only, which is what keeps the
  // template from being registered twice.
  static const bool done = [] {
    // WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS, 316 x 183 units, no controls.
    ATL::AtlRegisterDialogResource(IDD_PELM_SKIN_DIALOG,
                                   _AtlDialogResource{0x80080048u, 0, 0, 0, 316, 183, u"", u"MS Shell Dlg", 8});
    return true;
  }();
  (void)done;
}

// ---- SkinHelper ---------------------------------------------------------------------

HRESULT SkinHelper::CreateSkinObject(LPFNGETCLASSOBJECT entry, REFCLSID clsid, REFIID iid, void** out) {
  // The output is cleared before anything can fail, so callers may ignore the HRESULT and test the
  // pointer, as StartSteps and LoadSkinLayout do.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!entry) return E_FAIL;
  IClassFactory* factory = nullptr;
  entry(clsid, __uuidof(IClassFactory), reinterpret_cast<void**>(&factory));
  // The result of the entry call is not kept; a null factory stands for any failure there.
  if (!factory) return E_NOINTERFACE;
  HRESULT hr = factory->CreateInstance(nullptr, iid, out);
  factory->Release();
  return hr;
}

CComPtr<Ipelm_control> SkinHelper::GetControl(Ipelm_control* container, WORD id) {
  CComPtr<Ipelm_control> found;
  if (container) container->FindChild(id, TRUE, &found);
  return found;
}

CComPtr<Ipelm_image> SkinHelper::QueryImage(IUnknown* object) {
  CComPtr<Ipelm_image> image;
  if (!object) return image;
  HRESULT hr = object->QueryInterface(__uuidof(Ipelm_image), reinterpret_cast<void**>(&image));
  // E_NOINTERFACE is the ordinary answer of an object that is not an image and gives null. Any
  // other failure is raised as _com_error.
  if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  return image;
}

void SkinHelper::SetControlFont(IUnknown* control, LPCWSTR name) {
  if (!g_skin || !control) _com_issue_error(E_POINTER);
  CComPtr<IUnknown> resource;
  g_skin->FindResource(kResourceFont, name, &resource);
  CComPtr<Ipelm_font> font;
  if (resource) resource->QueryInterface(__uuidof(Ipelm_font), reinterpret_cast<void**>(&font));
  CComPtr<Ipelm_text> text;
  HRESULT hr = control->QueryInterface(__uuidof(Ipelm_text), reinterpret_cast<void**>(&text));
  if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  // A control without the text interface is left alone. When the skin has no font of that name,
  // font is null and is passed on as such.
  if (text) text->SetFont(font);
}

void SkinHelper::SetControlResource(Ipelm_control* control, LPCWSTR name) {
  if (!g_skin || !control) _com_issue_error(E_POINTER);
  CComPtr<IUnknown> resource;
  g_skin->FindResource(kResourcePanel, name, &resource);
  CComPtr<Ipelm_panel> panel;
  if (resource) resource->QueryInterface(__uuidof(Ipelm_panel), reinterpret_cast<void**>(&panel));
  // The lookup comes first, so an existing panel of that name is shared and creation is asked for
  // only when none was found.
  if (!panel) g_skin->FindOrCreateResource(__uuidof(Ipelm_panel), kResourcePanel, name, reinterpret_cast<void**>(&panel));
  control->SetPanel(panel);
}

// Pairs with EndResourceScope, which must get the returned pointer back. With A in scope 0,
// Begin(B) returns A and End(A) restores it, so nested scopes have to be ended in reverse order.
CComPtr<IUnknown> SkinHelper::BeginResourceScope(IUnknown* resourceSet) {
  CComPtr<IUnknown> saved;
  if (!g_scopes) _com_issue_error(E_POINTER);
  // Read before the clear, or the previous entry could no longer be put back.
  g_scopes->GetScope(0, &saved);
  g_scopes->ClearScope(0);
  g_scopes->SetScope(0, resourceSet);
  return saved;
}

void SkinHelper::EndResourceScope(IUnknown* saved) {
  if (!g_scopes) _com_issue_error(E_POINTER);
  g_scopes->ClearScope(0);
  if (saved) g_scopes->SetScope(0, saved);
}

// ---- the layout load -------------------------------------------------------------------

bool LoadSkinLayout(HWND host, LPCWSTR layoutFile, bool keepResources, SkinWindowParts* parts) {
  // Needs the library loaded, but not a complete InitPelmUI, since only the module's entry is
  // used.
  LPFNGETCLASSOBJECT entry = ClassObjectEntry();
  if (!entry) return false;
  CComPtr<Ipelm_builder> builder;
  SkinHelper::CreateSkinObject(entry, CLSID_pelm_builder, __uuidof(Ipelm_builder), reinterpret_cast<void**>(&builder));
  if (!builder) return false;
  const CString path = Cutils::GetThemesPath(layoutFile);
  // CComPtr expects to be empty when its address is taken; an old pointer still in it would be
  // overwritten without a release. The root is released below for the same reason.
  parts->window.Release();
  // Window handles carry only 32 significant bits on 64-bit Windows, so the narrowing to DWORD
  // loses nothing.
  builder->Build(path, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(host)), 0, &parts->window);
  if (!parts->window) return false;
  CComPtr<Ipelm_resources> resources;
  SkinHelper::CreateSkinObject(entry, CLSID_pelm_resources, __uuidof(Ipelm_resources),
                               reinterpret_cast<void**>(&resources));
  // The resource set is optional: failing to create or load it does not fail the layout load.
  if (resources) resources->Load(0, path);
  parts->root.Release();
  parts->window->GetRootControl(&parts->root);
  // Otherwise parts->resources stays as it was and the local set is released on return.
  if (keepResources) parts->resources = resources;
  return parts->root != nullptr;
}

// ---- CAtlAdviser -----------------------------------------------------------------------

CAtlAdviser::~CAtlAdviser() {
  if (unadviseOnDestroy_) Unadvise();
}

HRESULT CAtlAdviser::Advise(IUnknown* control, IUnknown* sink) {
  if (!control || !sink) return E_INVALIDARG;
  CComPtr<IUnknown> source;
  HRESULT hr = control->QueryInterface(__uuidof(Ipelm_event_source), reinterpret_cast<void**>(&source));
  if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
  CComPtr<IConnectionPointContainer> container;
  hr = control->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(__uuidof(Ipelm_events), &point);
  if (FAILED(hr)) return hr;
  DWORD cookie = 0;
  hr = point->Advise(sink, &cookie);
  // Recorded only after the connection succeeded. The entry keeps a reference to the source and
  // the cookie, without which the connection could not be ended.
  if (SUCCEEDED(hr)) entries_.push_back(Entry{source, __uuidof(Ipelm_events), cookie});
  return hr;
}

void CAtlAdviser::Unadvise() {
  // Each connection point is looked up again from the stored interface id, and a failure moves on
  // to the next entry so that one lost control does not keep the others connected.
  for (Entry& e : entries_) {
    if (!e.source) continue;
    CComPtr<IConnectionPointContainer> container;
    if (FAILED(e.source->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(&container))) ||
        !container)
      continue;
    CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container->FindConnectionPoint(e.iid, &point)) && point) point->Unadvise(e.cookie);
  }
  // Drops the references to the controls; the destructor's call after an explicit one then finds
  // nothing to do.
  entries_.clear();
}
