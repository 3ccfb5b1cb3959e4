// COM basics (the ole32 subset): GUIDs, HRESULTs, IUnknown, class factories,
// connection points, task memory, and the start-ups that go with COM.
//
// Interfaces are structs of pure virtual functions in slot order, without a
// virtual destructor, so that a vtable slot number means what it means on the
// original platform. An interface type gets its identifier with
// DECLARE_UUIDOF(Type, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx") at global scope;
// __uuidof(Type) then names it (a type, or a pointer type, never an expression).
#pragma once

#include <type_traits>

#include "win32/base.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// operator<: an order for maps keyed by identifiers (field by field).
inline bool operator<(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
  return false;
}
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b ? TRUE : FALSE; }
inline BOOL IsEqualIID(REFIID a, REFIID b) { return a == b ? TRUE : FALSE; }
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b ? TRUE : FALSE; }
#define InlineIsEqualGUID IsEqualGUID

namespace win32 {
namespace detail {
constexpr unsigned HexDigit(char c) {
  return c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                : throw "not a hex digit in a GUID";
}
constexpr unsigned long HexAt(const char* s, int pos, int digits) {
  unsigned long v = 0;
  for (int i = 0; i < digits; ++i) v = v * 16 + HexDigit(s[pos + i]);
  return v;
}
}  // namespace detail

// GuidFromText: the GUID of "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (braces
// allowed); usable at compile time, where a malformed text fails the build.
template <size_t N>
constexpr GUID GuidFromText(const char (&t)[N]) {
  static_assert(N == 37 || N == 39, "a GUID text has 36 characters, or 38 with braces");
  const int o = N == 39 ? 1 : 0;
  return GUID{static_cast<DWORD>(detail::HexAt(t, o, 8)),
              static_cast<WORD>(detail::HexAt(t, o + 9, 4)),
              static_cast<WORD>(detail::HexAt(t, o + 14, 4)),
              {static_cast<BYTE>(detail::HexAt(t, o + 19, 2)),
               static_cast<BYTE>(detail::HexAt(t, o + 21, 2)),
               static_cast<BYTE>(detail::HexAt(t, o + 24, 2)),
               static_cast<BYTE>(detail::HexAt(t, o + 26, 2)),
               static_cast<BYTE>(detail::HexAt(t, o + 28, 2)),
               static_cast<BYTE>(detail::HexAt(t, o + 30, 2)),
               static_cast<BYTE>(detail::HexAt(t, o + 32, 2)),
               static_cast<BYTE>(detail::HexAt(t, o + 34, 2))}};
}

template <typename T>
struct NoUuid {
  static_assert(!std::is_same<T, T>::value, "this type has no DECLARE_UUIDOF");
  static constexpr GUID value{};
};
template <typename T>
inline constexpr GUID UuidOfType = NoUuid<T>::value;
}  // namespace win32

#define DECLARE_UUIDOF(Type, text) \
  template <>                      \
  inline constexpr GUID win32::UuidOfType<Type> = win32::GuidFromText(text);
#define __uuidof(T) \
  (::win32::UuidOfType<std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<T>>>>)
// DEFINE_GUID: a named identifier constant, as the system headers spell them.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// StringFromGUID2: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case) into
// the buffer; returns the units written with the NUL, 0 when cch is below 39.
int StringFromGUID2(REFGUID guid, LPWSTR buffer, int cch);
// CLSIDFromString / IIDFromString: parse the braced form (hex digits of either
// case); CO_E_CLASSSTRING (E_INVALIDARG for IIDs) on anything else.
HRESULT CLSIDFromString(LPCWSTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCWSTR text, LPIID iid);

// ---- HRESULTs ---------------------------------------------------------------
typedef LONG SCODE;
#define MAKE_HRESULT(sev, fac, code)                                                       \
  static_cast<HRESULT>((static_cast<ULONG>(sev) << 31) | (static_cast<ULONG>(fac) << 16) | \
                       static_cast<ULONG>(code))
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define FACILITY_WIN32 7
#define FACILITY_ITF 4
inline HRESULT HRESULT_FROM_WIN32(DWORD code) {
  return static_cast<HRESULT>(code) <= 0
             ? static_cast<HRESULT>(code)
             : static_cast<HRESULT>((code & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#define E_NOTIMPL static_cast<HRESULT>(0x80004001)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002)
#define E_POINTER static_cast<HRESULT>(0x80004003)
#define E_ABORT static_cast<HRESULT>(0x80004004)
#define E_UNEXPECTED static_cast<HRESULT>(0x8000FFFF)
#define E_ACCESSDENIED static_cast<HRESULT>(0x80070005)
#define E_HANDLE static_cast<HRESULT>(0x80070006)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE static_cast<HRESULT>(0x80040111)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0)
#define CO_E_CLASSSTRING static_cast<HRESULT>(0x800401F3)
#define RPC_E_CHANGED_MODE static_cast<HRESULT>(0x80010106)
#define CONNECT_E_NOCONNECTION static_cast<HRESULT>(0x80040200)
#define CONNECT_E_ADVISELIMIT static_cast<HRESULT>(0x80040201)
#define CONNECT_E_CANNOTCONNECT static_cast<HRESULT>(0x80040202)

// ---- interfaces ---------------------------------------------------------------
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define PURE = 0

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** object) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** object) PURE;
  STDMETHOD(LockServer)(BOOL lock) PURE;
};

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};
typedef CONNECTDATA* LPCONNECTDATA;

struct IEnumConnections : IUnknown {
  STDMETHOD(Next)(ULONG count, CONNECTDATA* items, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnections** copy) PURE;
};

struct IEnumConnectionPoints : IUnknown {
  STDMETHOD(Next)(ULONG count, IConnectionPoint** items, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnectionPoints** copy) PURE;
};

struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID* iid) PURE;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) PURE;
  STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) PURE;
  STDMETHOD(Unadvise)(DWORD cookie) PURE;
  STDMETHOD(EnumConnections)(IEnumConnections** connections) PURE;
};

struct IConnectionPointContainer : IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) PURE;
  STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) PURE;
};

DECLARE_UUIDOF(IUnknown, "00000000-0000-0000-C000-000000000046")
DECLARE_UUIDOF(IClassFactory, "00000001-0000-0000-C000-000000000046")
DECLARE_UUIDOF(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07")
DECLARE_UUIDOF(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07")
DECLARE_UUIDOF(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07")
DECLARE_UUIDOF(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07")
#define IID_IUnknown __uuidof(IUnknown)
#define IID_IClassFactory __uuidof(IClassFactory)
#define IID_IEnumConnections __uuidof(IEnumConnections)
#define IID_IEnumConnectionPoints __uuidof(IEnumConnectionPoints)
#define IID_IConnectionPoint __uuidof(IConnectionPoint)
#define IID_IConnectionPointContainer __uuidof(IConnectionPointContainer)

// The entry point a COM library exports by that name.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID clsid, REFIID riid, LPVOID* object);

// ---- start-up and task memory -------------------------------------------------
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u

// CoInitializeEx: counted per thread. S_OK on the thread's first call, S_FALSE
// on later ones, RPC_E_CHANGED_MODE when the thread asked for the other model
// (that call is not counted). CoInitialize is the apartment model.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
HRESULT CoInitialize(LPVOID reserved);
// CoUninitialize: undoes one successful CoInitialize(Ex) of this thread.
void CoUninitialize();
// OleInitialize / OleUninitialize: as CoInitialize / CoUninitialize (nothing
// else of OLE lives here).
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// CoTaskMemAlloc / CoTaskMemRealloc / CoTaskMemFree: the heap that COM callers
// hand each other (malloc underneath).
LPVOID CoTaskMemAlloc(SIZE_T bytes);
LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes);
void CoTaskMemFree(LPVOID memory);

// Common controls: there are none to register; accepted, TRUE.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

// GDI+ start-up and shut-down: accepted (drawing is the window layer's); the
// token is non-zero.
namespace Gdiplus {
enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2 };
typedef void (*DebugEventProc)(int level, char* message);
struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  DebugEventProc DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook;
  void* NotificationUnhook;
};
// GdiplusStartup: InvalidParameter without a token or input, or for a version other than 1.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);
}  // namespace Gdiplus

// BSTR, VARIANT and IDispatch build on the above.
#include "win32/oleauto.h"
