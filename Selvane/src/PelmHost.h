// Lumetra's layer around the skinned-UI library: its start-up, the
// process-wide library objects, scaling, the helpers that fetch controls and
// give them fonts and panels, the layout load of every skinned window, and
// the event plumbing (CAtlAdviser, the sink function descriptions).
// UI thread only.
#pragma once

#include <vector>

#include "atlbase.h"
#include "atlcom.h"
#include "pelm.h"
#include "win32.h"

// InitPelmUI: loads and starts the library with the theme in the themes
// folder; false when a step fails. The executable's folder is the current
// directory afterwards, whatever happened.
bool InitPelmUI();
// PelmScale: the library's "scale" of a length; the length itself while the
// library is not loaded or lacks the export.
int PelmScale(int length);

namespace PelmHost {
// The process-wide objects made by InitPelmUI (not counted for the caller;
// null before a successful start-up).
PelmUI::Ipelm_app* App();
PelmUI::Ipelm_skin* Skin();
PelmUI::Ipelm_scopes* Scopes();
}  // namespace PelmHost

// The handlers' function descriptions: DISPID 1 (message, wParam, lParam,
// sender) and DISPID 2 (new state, old state, sender), standard call, 32-bit result.
extern ATL::_ATL_FUNC_INFO g_PelmControlMessageInfo;
extern ATL::_ATL_FUNC_INFO g_PelmStateChangeInfo;

// The dialog template 101 that every skinned dialog runs on (registered once).
enum { IDD_PELM_SKIN_DIALOG = 101 };
void RegisterSkinDialogTemplate();

class SkinHelper {
 public:
  // CreateSkinObject: the class factory of clsid from entry makes the object
  // asked for iid; E_FAIL without an entry, E_NOINTERFACE without a factory.
  static HRESULT CreateSkinObject(LPFNGETCLASSOBJECT entry, REFCLSID clsid, REFIID iid, void** out);
  // GetControl: the control of that id below the container (deep); null
  // when there is none or the container is null.
  static ATL::CComPtr<PelmUI::Ipelm_control> GetControl(PelmUI::Ipelm_control* container, WORD id);
  // QueryImage: the object's image-control interface, or null.
  static ATL::CComPtr<PelmUI::Ipelm_image> QueryImage(IUnknown* object);
  // SetControlFont: the skin's font of that name on the text control.
  static void SetControlFont(IUnknown* control, LPCWSTR name);
  // SetControlResource: the skin's panel of that name (made when missing) on the control.
  static void SetControlResource(PelmUI::Ipelm_control* control, LPCWSTR name);
  // BeginResourceScope: makes the resource set scope 0; returns the entry it replaced (may be null).
  static ATL::CComPtr<IUnknown> BeginResourceScope(IUnknown* resourceSet);
  // EndResourceScope: clears scope 0 and puts the saved entry back when there is one.
  static void EndResourceScope(IUnknown* saved);
};

// The objects a skinned window keeps from its layout.
struct SkinWindowParts {
  ATL::CComPtr<PelmUI::Ipelm_window> window;
  ATL::CComPtr<PelmUI::Ipelm_control> root;
  ATL::CComPtr<PelmUI::Ipelm_resources> resources;  // only when kept
};
// LoadSkinLayout: the load sequence of a window class's LoadSkinWindow: the
// layout file (a name in the themes folder) built on the host window; true
// when the root control exists. The resource set is kept when keepResources.
bool LoadSkinLayout(HWND host, LPCWSTR layoutFile, bool keepResources, SkinWindowParts* parts);

// CAtlAdviser: the connections of one window's sink to its controls.
class CAtlAdviser {
 public:
  CAtlAdviser() = default;
  // Unadvises everything left when asked to at construction (the default).
  ~CAtlAdviser();
  CAtlAdviser(const CAtlAdviser&) = delete;
  CAtlAdviser& operator=(const CAtlAdviser&) = delete;

  // Advise: connects the sink to the control's Ipelm_events; E_INVALIDARG
  // for a null control or sink (nothing recorded). Raises _com_error when
  // asking for the event source fails other than by E_NOINTERFACE.
  HRESULT Advise(IUnknown* control, IUnknown* sink);
  // Unadvise: ends every connection (failures ignored) and empties the list.
  void Unadvise();
  size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    ATL::CComPtr<IUnknown> source;
    IID iid;
    DWORD cookie;
  };
  std::vector<Entry> entries_;
  bool unadviseOnDestroy_ = true;
};
