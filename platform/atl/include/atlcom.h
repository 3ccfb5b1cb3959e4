// COM objects of the class library: thread models, object roots with
// interface maps, CComObject, creators and class factories, the module's
// object map (DllGetClassObject), connection points, and event sinks
// dispatched by DISPID (IDispEventSimpleImpl).
//
// Objects are not aggregatable here: creating one with an outer object
// answers CLASS_E_NOAGGREGATION.
#pragma once

#include <cstdint>
#include <map>

#include "atlbase.h"

#ifndef __stdcall
#define __stdcall
#endif

// offsetofclass: the offset of a base class inside a derived one.
#define offsetofclass(base, derived) \
  (reinterpret_cast<DWORD_PTR>(static_cast<base*>(reinterpret_cast<derived*>(8))) - 8)

namespace ATL {

// ---- thread models -------------------------------------------------------------------

class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG volatile* p) { return static_cast<ULONG>(++*p); }
  static ULONG Decrement(LONG volatile* p) { return static_cast<ULONG>(--*p); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection AutoDeleteCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

class CComMultiThreadModel {
 public:
  static ULONG Increment(LONG volatile* p) { return static_cast<ULONG>(::InterlockedIncrement(p)); }
  static ULONG Decrement(LONG volatile* p) { return static_cast<ULONG>(::InterlockedDecrement(p)); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComSafeDeleteCriticalSection AutoDeleteCriticalSection;
  typedef CComCriticalSection CriticalSection;
  typedef CComMultiThreadModel ThreadModelNoCS;
};

typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

// ---- interface maps -------------------------------------------------------------------

typedef HRESULT(_ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef HRESULT(_ATL_CREATORARGFUNC)(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);

// One interface of an object: its id and the offset of its vtable in the object.
struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  DWORD_PTR dw;
  _ATL_CREATORARGFUNC* pFunc;  // _ATL_SIMPLEMAPENTRY: dw is the offset
};
#define _ATL_SIMPLEMAPENTRY (reinterpret_cast<ATL::_ATL_CREATORARGFUNC*>(1))

// CComObjectRootBase: the count and the interface lookup of every object.
class CComObjectRootBase {
 public:
  // FinalConstruct / FinalRelease: hooks after creation and before destruction.
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  HRESULT _AtlInitialConstruct() { return S_OK; }
  void SetVoid(void*) {}
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}

  // InternalQueryInterface: the interface of `iid` from the map (IUnknown is
  // the first entry); AddRef'ed for the caller. E_POINTER for a null out,
  // E_NOINTERFACE when the map does not list it.
  static HRESULT InternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                        void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!entries || !entries->piid) return E_NOINTERFACE;
    const bool unknown = iid == __uuidof(IUnknown);
    for (const _ATL_INTMAP_ENTRY* e = entries; e->piid; ++e) {
      if (!unknown && *e->piid != iid) continue;
      if (e->pFunc != _ATL_SIMPLEMAPENTRY) continue;
      auto* p = reinterpret_cast<IUnknown*>(static_cast<char*>(object) + e->dw);
      p->AddRef();
      *out = p;
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  LONG volatile m_dwRef = 0;
};

// CComObjectRootEx: the count under the thread model, and the object's lock.
template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
  HRESULT _AtlInitialConstruct() { return m_critsec.Init(); }
  // Lock / Unlock: the object's own lock (nothing in the single-threaded model).
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 private:
  typename ThreadModel::AutoDeleteCriticalSection m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

#define BEGIN_COM_MAP(x)                                                      \
 public:                                                                      \
  typedef x _ComMapClass;                                                     \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {             \
    return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject); \
  }                                                                           \
  static const ATL::_ATL_INTMAP_ENTRY* _GetEntries() {                        \
    static const ATL::_ATL_INTMAP_ENTRY _entries[] = {
#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY_IID(iid, x) \
  {&(iid), offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY2(x, x2)                                             \
  {&__uuidof(x),                                                                \
   reinterpret_cast<DWORD_PTR>(                                                 \
       static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - \
       8,                                                                       \
   _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2)                                    \
  {&(iid),                                                                      \
   reinterpret_cast<DWORD_PTR>(                                                 \
       static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - \
       8,                                                                       \
   _ATL_SIMPLEMAPENTRY},
#define END_COM_MAP()                            \
  { nullptr, 0, nullptr }                        \
  }                                              \
  ;                                              \
  return _entries;                               \
  }                                              \
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;  \
  virtual ULONG STDMETHODCALLTYPE Release() = 0; \
  STDMETHOD(QueryInterface)(REFIID, void**) = 0;

// ---- objects ---------------------------------------------------------------------------

// CComObject: a heap object of Base, counted from 0; deleted when its count
// drops back to 0. Counts as one lock of the module while it lives.
template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObject(void* = nullptr) {
    if (_pAtlModule) _pAtlModule->Lock();
  }
  virtual ~CComObject() {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
    if (_pAtlModule) _pAtlModule->Unlock();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG n = this->InternalRelease();
    if (n == 0) delete this;
    return n;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
    return this->_InternalQueryInterface(iid, out);
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
  }

  // CreateInstance: a new object with count 0 after FinalConstruct; E_POINTER
  // for a null out, E_OUTOFMEMORY, or FinalConstruct's failure (no object).
  static HRESULT CreateInstance(CComObject** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* p = new (std::nothrow) CComObject();
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->_AtlInitialConstruct();
    if (SUCCEEDED(hr)) hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *out = p;
    return hr;
  }
};

// CComObjectNoLock: as CComObject, without holding the module (class factories).
template <class Base>
class CComObjectNoLock : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectNoLock(void* = nullptr) {}
  virtual ~CComObjectNoLock() {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG n = this->InternalRelease();
    if (n == 0) delete this;
    return n;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
    return this->_InternalQueryInterface(iid, out);
  }
};

// CComObjectGlobal: an object that lives as long as the module (its count
// only moves the module's lock count).
template <class Base>
class CComObjectGlobal : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectGlobal(void* = nullptr) { m_hResFinalConstruct = this->FinalConstruct(); }
  virtual ~CComObjectGlobal() { this->FinalRelease(); }
  STDMETHOD_(ULONG, AddRef)() override {
    return _pAtlModule ? static_cast<ULONG>(_pAtlModule->Lock()) : 2;
  }
  STDMETHOD_(ULONG, Release)() override {
    return _pAtlModule ? static_cast<ULONG>(_pAtlModule->Unlock()) : 1;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
    return this->_InternalQueryInterface(iid, out);
  }
  HRESULT m_hResFinalConstruct;
};

// ---- creators and class factories ----------------------------------------------------

// CComCreator: makes a T1 (a CComObject of a class) and asks it for riid.
template <class T1>
class CComCreator {
 public:
  static HRESULT CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* p = new (std::nothrow) T1(pv);
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(pv);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->_AtlInitialConstruct();
    if (SUCCEEDED(hr)) hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
    if (FAILED(hr)) delete p;
    return hr;
  }
};

// CComFailCreator: always fails with hr.
template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT CreateInstance(void*, REFIID, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

// CComCreator2: T1 without an outer object, T2 with one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv)
                         : T2::CreateInstance(pv, riid, ppv);
  }
};

#define DECLARE_NOT_AGGREGATABLE(x)                                      \
 public:                                                                 \
  typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,        \
                            ATL::CComFailCreator<CLASS_E_NOAGGREGATION>> \
      _CreatorClass;

// CComClassFactory: the class factory of a class's creator function.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  // SetVoid: the creator function to make objects with (given by the object map).
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }
  // CreateInstance: a new object asked for riid; CLASS_E_NOAGGREGATION with an outer object.
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!m_pfnCreateInstance) return E_UNEXPECTED;
    return m_pfnCreateInstance(nullptr, riid, ppv);
  }
  // LockServer: holds (or lets go of) the module.
  STDMETHOD(LockServer)(BOOL lock) override {
    if (_pAtlModule) {
      if (lock)
        _pAtlModule->Lock();
      else
        _pAtlModule->Unlock();
    }
    return S_OK;
  }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY() \
 public:                       \
  typedef ATL::CComCreator<ATL::CComObjectNoLock<ATL::CComClassFactory>> _ClassFactoryCreatorClass;

// CComCoClass: a creatable class with its class id.
template <class T, const CLSID* pclsid = &GUID_NULL>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_NOT_AGGREGATABLE(T)
  static const CLSID& GetObjectCLSID() { return *pclsid; }
  // CreateInstance: a new T asked for Q; the caller owns the result.
  template <class Q>
  static HRESULT CreateInstance(Q** out) {
    return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(out));
  }
};

// ---- the object map --------------------------------------------------------------------

// One creatable class of the module: its id, its factory's creator and its
// own creator; the module keeps the factory once made.
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  _ATL_CREATORFUNC* pfnGetClassObject;
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;
  DWORD dwRegister;
};

#define BEGIN_OBJECT_MAP(x) static ATL::_ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                              \
  {&(clsid), class ::_ClassFactoryCreatorClass::CreateInstance, \
   class ::_CreatorClass::CreateInstance, nullptr, 0},
#define END_OBJECT_MAP()                    \
  { nullptr, nullptr, nullptr, nullptr, 0 } \
  }                                         \
  ;

// AtlModuleGetClassObject: the class factory of `clsid` from an object map,
// asked for riid; CLASS_E_CLASSNOTAVAILABLE when the map has no such class.
inline HRESULT AtlModuleGetClassObject(_ATL_OBJMAP_ENTRY* map, CComCriticalSection* lock,
                                       REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (_ATL_OBJMAP_ENTRY* e = map; e && e->pclsid; ++e) {
    if (*e->pclsid != clsid || !e->pfnGetClassObject) continue;
    CComCritSecLock<CComCriticalSection> guard(*lock);
    if (!e->pCF) {
      HRESULT hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance),
                                        __uuidof(IUnknown), reinterpret_cast<void**>(&e->pCF));
      if (FAILED(hr)) return hr;
    }
    return e->pCF->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// ---- connection points ------------------------------------------------------------------

// CComDynamicUnkArray: the sinks of a connection point, by cookie (from 1).
class CComDynamicUnkArray {
 public:
  // Add: stores the sink (the caller's reference passes to the array); its cookie.
  DWORD Add(IUnknown* sink) {
    const DWORD cookie = ++m_nextCookie;
    m_sinks[cookie] = sink;
    return cookie;
  }
  // Remove: drops the sink of the cookie (not releasing it); FALSE when unknown.
  BOOL Remove(DWORD cookie) { return m_sinks.erase(cookie) ? TRUE : FALSE; }
  // GetUnknown: the sink of a cookie, or null.
  IUnknown* GetUnknown(DWORD cookie) const {
    auto it = m_sinks.find(cookie);
    return it == m_sinks.end() ? nullptr : it->second;
  }
  int GetSize() const { return static_cast<int>(m_sinks.size()); }
  // GetAt: the i-th sink in cookie order, or null.
  IUnknown* GetAt(int i) const {
    if (i < 0 || i >= GetSize()) return nullptr;
    auto it = m_sinks.begin();
    std::advance(it, i);
    return it->second;
  }
  DWORD GetCookieAt(int i) const {
    if (i < 0 || i >= GetSize()) return 0;
    auto it = m_sinks.begin();
    std::advance(it, i);
    return it->first;
  }

 private:
  std::map<DWORD, IUnknown*> m_sinks;
  DWORD m_nextCookie = 0;
};

namespace detail {
// NewConnectionEnumerator: an IEnumConnections over a copy of the entries
// (each sink AddRef'ed by the enumerator); the caller owns it.
HRESULT NewConnectionEnumerator(const CONNECTDATA* items, ULONG count, IEnumConnections** out);
// NewPointEnumerator: an IEnumConnectionPoints over the points; the caller owns it.
HRESULT NewPointEnumerator(IConnectionPoint* const* items, ULONG count,
                           IEnumConnectionPoints** out);
}  // namespace detail

// _ICPLocator: the connection point of *piid inside its container object.
template <const IID* piid>
class _ICPLocator {
 public:
  // _LocCPPoint: the point as an IConnectionPoint (not counted).
  virtual IConnectionPoint* _LocCPPoint() = 0;
};

// IConnectionPointImpl: the connection point of the outgoing interface *piid
// in T (which derives from IConnectionPointContainerImpl<T>). The point is
// a part of T: its AddRef and Release count T, and asked for IUnknown or
// IConnectionPoint it answers itself. Sinks are kept as the interface *piid
// they answered.
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public _ICPLocator<piid> {
 public:
  IConnectionPointImpl() : m_point(this) {}
  ~IConnectionPointImpl() {
    for (int i = 0; i < m_vec.GetSize(); ++i)
      if (IUnknown* s = m_vec.GetAt(i)) s->Release();
  }
  IConnectionPointImpl(const IConnectionPointImpl&) = delete;
  IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;

  IConnectionPoint* _LocCPPoint() override { return &m_point; }

  HRESULT GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = *piid;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    return static_cast<T*>(this)->QueryInterface(__uuidof(IConnectionPointContainer),
                                                 reinterpret_cast<void**>(out));
  }
  // Advise: asks the sink for *piid and keeps it; the cookie (from 1) goes to
  // *cookie. E_POINTER for null arguments, CONNECT_E_CANNOTCONNECT when the
  // sink does not answer *piid.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IUnknown* p = nullptr;
    if (FAILED(sink->QueryInterface(*piid, reinterpret_cast<void**>(&p))) || !p)
      return CONNECT_E_CANNOTCONNECT;
    static_cast<T*>(this)->Lock();
    *cookie = m_vec.Add(p);
    static_cast<T*>(this)->Unlock();
    return S_OK;
  }
  // Unadvise: drops and releases the sink; CONNECT_E_NOCONNECTION for an unknown cookie.
  HRESULT Unadvise(DWORD cookie) {
    static_cast<T*>(this)->Lock();
    IUnknown* p = m_vec.GetUnknown(cookie);
    const BOOL removed = p ? m_vec.Remove(cookie) : FALSE;
    static_cast<T*>(this)->Unlock();
    if (!removed) return CONNECT_E_NOCONNECTION;
    p->Release();
    return S_OK;
  }
  // EnumConnections: a copy of the current sinks and cookies.
  HRESULT EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    static_cast<T*>(this)->Lock();
    std::vector<CONNECTDATA> items;
    for (int i = 0; i < m_vec.GetSize(); ++i)
      items.push_back(CONNECTDATA{m_vec.GetAt(i), m_vec.GetCookieAt(i)});
    HRESULT hr =
        detail::NewConnectionEnumerator(items.data(), static_cast<ULONG>(items.size()), out);
    static_cast<T*>(this)->Unlock();
    return hr;
  }

  CDV m_vec;

 private:
  // The IConnectionPoint that callers hold.
  class Point final : public IConnectionPoint {
   public:
    explicit Point(IConnectionPointImpl* owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (riid != __uuidof(IConnectionPoint) && riid != __uuidof(IUnknown)) return E_NOINTERFACE;
      *out = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<T*>(m_owner)->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<T*>(m_owner)->Release(); }
    STDMETHODIMP GetConnectionInterface(IID* iid) override {
      return m_owner->GetConnectionInterface(iid);
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override {
      return m_owner->GetConnectionPointContainer(out);
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
      return m_owner->Advise(sink, cookie);
    }
    STDMETHODIMP Unadvise(DWORD cookie) override { return m_owner->Unadvise(cookie); }
    STDMETHODIMP EnumConnections(IEnumConnections** out) override {
      return m_owner->EnumConnections(out);
    }

   private:
    IConnectionPointImpl* m_owner;
  };
  Point m_point;
};

// One connection point of a container: its interface and how to reach it.
template <class T>
struct _ATL_CONNMAP_ENTRY {
  const IID* piid;  // null ends the map
  IConnectionPoint* (*point)(T* container);
};

namespace detail {
template <class T, const IID* piid>
IConnectionPoint* PointOf(T* container) {
  return static_cast<_ICPLocator<piid>*>(container)->_LocCPPoint();
}
}  // namespace detail

#define BEGIN_CONNECTION_POINT_MAP(x)                                   \
  typedef x _atl_conn_classtype;                                        \
  static const ATL::_ATL_CONNMAP_ENTRY<x>* GetConnMap(int* pnEntries) { \
    static const ATL::_ATL_CONNMAP_ENTRY<x> _entries[] = {
#define CONNECTION_POINT_ENTRY(iid) {&(iid), &ATL::detail::PointOf<_atl_conn_classtype, &(iid)>},
#define END_CONNECTION_POINT_MAP()                                                          \
  { nullptr, nullptr }                                                                      \
  }                                                                                         \
  ;                                                                                         \
  if (pnEntries) *pnEntries = static_cast<int>(sizeof(_entries) / sizeof(_entries[0]) - 1); \
  return _entries;                                                                          \
  }

// IConnectionPointContainerImpl: finds the connection points of T's map.
template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  // EnumConnectionPoints: every point of the map.
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<IConnectionPoint*> points;
    for (const _ATL_CONNMAP_ENTRY<T>* e = T::GetConnMap(nullptr); e->piid; ++e)
      points.push_back(e->point(static_cast<T*>(this)));
    return detail::NewPointEnumerator(points.data(), static_cast<ULONG>(points.size()), out);
  }
  // FindConnectionPoint: the point of riid (AddRef'ed); CONNECT_E_NOCONNECTION when there is none.
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const _ATL_CONNMAP_ENTRY<T>* e = T::GetConnMap(nullptr); e->piid; ++e) {
      if (*e->piid != riid) continue;
      IConnectionPoint* p = e->point(static_cast<T*>(this));
      p->AddRef();
      *out = p;
      return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
  }
};

// ---- event sinks by DISPID ----------------------------------------------------------------

#define _ATL_MAX_VARTYPES 8

// _ATL_FUNC_INFO: how an event handler is called: its convention, result
// type, and the types its parameters are read as.
struct _ATL_FUNC_INFO {
  CALLCONV cc;
  VARTYPE vtReturn;
  short nParams;
  VARTYPE pVarTypes[_ATL_MAX_VARTYPES];
};

// _IDispEvent: an event sink inside its object, handed out as this IDispatch.
// A class that is also a CComObject answers QueryInterface for both through
// its own interface map, so a sink class is best not a COM object itself.
class _IDispEvent : public IDispatch {
 public:
  DWORD m_dwEventCookie = 0xFEFEFEFE;
  GUID m_iid = GUID_NULL;
};
// The sink base's own interface id.
inline constexpr GUID IID__IDispEvent = win32::GuidFromText("2D3C5E70-9A41-4F3B-8C6D-1E2F3A4B5C6D");

// One entry of a sink map: which source and DISPID calls which handler.
template <class T>
struct _ATL_EVENT_ENTRY {
  UINT nControlID;
  const IID* piid;
  DISPID dispid;
  void (*pfn)();  // the handler's trampoline: (T*, arguments...) -> result
  _ATL_FUNC_INFO* pInfo;
};

namespace detail {
// SinkCall: a plain function that calls the member handler F on a T.
template <class T, auto F>
struct SinkCall;
template <class T, class C, class R, class... A, R (C::*F)(A...)>
struct SinkCall<T, F> {
  static R Call(T* self, A... a) { return (self->*F)(a...); }
  static void (*Address())() { return reinterpret_cast<void (*)()>(&Call); }
};
}  // namespace detail

#define BEGIN_SINK_MAP(_class)                                \
  typedef _class _atl_event_classtype;                        \
  static const ATL::_ATL_EVENT_ENTRY<_class>* _GetSinkMap() { \
    static const ATL::_ATL_EVENT_ENTRY<_class> map[] = {
#define SINK_ENTRY_INFO(id, iid, dispid, fn, info) \
  {id, &(iid), dispid, ATL::detail::SinkCall<_atl_event_classtype, fn>::Address(), info},
#define END_SINK_MAP()                \
  { 0, nullptr, 0, nullptr, nullptr } \
  }                                   \
  ;                                   \
  return map;                         \
  }

// IDispEventSimpleImpl: the sink of source nID for the event interface
// *pdiid, dispatching Invoke by DISPID through T's sink map. Not counted
// (AddRef and Release answer 1): T's lifetime bounds it, and it must be
// unadvised before T goes.
template <UINT nID, class T, const IID* pdiid>
class IDispEventSimpleImpl : public _IDispEvent {
 public:
  IDispEventSimpleImpl() { m_iid = *pdiid; }

  // QueryInterface: the sink for *pdiid, IDispatch, IUnknown and
  // IID__IDispEvent; E_NOINTERFACE otherwise (the null id included).
  STDMETHOD(QueryInterface)(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == GUID_NULL) return E_NOINTERFACE;
    if (riid == m_iid || riid == __uuidof(IDispatch) || riid == __uuidof(IUnknown) ||
        riid == IID__IDispEvent) {
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Invoke: the handler of (nID, *pdiid, id) from T's sink map, called with
  // the arguments (first argument first) as its function description reads
  // them; S_OK with no call when the map has no such entry, E_FAIL for more
  // than eight arguments, DISP_E_BADPARAMCOUNT for fewer than described,
  // else DispCallFunc's result. The handler's own result is dropped.
  STDMETHOD(Invoke)
  (DISPID id, REFIID, LCID lcid, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    const _ATL_EVENT_ENTRY<T>* entry = T::_GetSinkMap();
    for (; entry->piid; ++entry)
      if (entry->nControlID == nID && entry->dispid == id && *entry->piid == m_iid) break;
    if (!entry->piid) return S_OK;
    _ATL_FUNC_INFO found{};
    _ATL_FUNC_INFO* info = entry->pInfo;
    if (!info) {
      if (FAILED(GetFuncInfoFromId(m_iid, id, lcid, found))) return S_OK;
      info = &found;
    }
    const UINT given = params ? params->cArgs : 0;
    if (given > _ATL_MAX_VARTYPES || info->nParams > _ATL_MAX_VARTYPES || info->nParams < 0)
      return E_FAIL;
    const UINT count = static_cast<UINT>(info->nParams);
    if (given < count) return DISP_E_BADPARAMCOUNT;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_INT_PTR;
    self.byref = static_cast<T*>(this);
    VARIANTARG* args[_ATL_MAX_VARTYPES + 1];
    VARTYPE types[_ATL_MAX_VARTYPES + 1];
    args[0] = &self;
    types[0] = VT_INT_PTR;
    for (UINT i = 0; i < count; ++i) {
      args[i + 1] = &params->rgvarg[given - 1 - i];
      types[i + 1] = info->pVarTypes[i];
    }
    VARIANT dropped;
    VariantInit(&dropped);
    HRESULT hr = DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(entry->pfn), info->cc,
                              info->vtReturn, count + 1, types, args, &dropped);
    VariantClear(&dropped);
    return hr;
  }
  // GetFuncInfoFromId: descriptions of entries without one; none here.
  virtual HRESULT GetFuncInfoFromId(const IID&, DISPID, LCID, _ATL_FUNC_INFO&) { return E_NOTIMPL; }

  // DispEventAdvise / DispEventUnadvise: connects this sink to the source's
  // connection point of *piid (default *pdiid), keeping the cookie.
  HRESULT DispEventAdvise(IUnknown* source, const IID* piid = pdiid) {
    m_iid = *piid;
    return AtlAdvise(source, static_cast<IDispatch*>(static_cast<_IDispEvent*>(this)), *piid,
                     &m_dwEventCookie);
  }
  HRESULT DispEventUnadvise(IUnknown* source, const IID* piid = pdiid) {
    HRESULT hr = AtlUnadvise(source, *piid, m_dwEventCookie);
    m_dwEventCookie = 0xFEFEFEFE;
    return hr;
  }
};

}  // namespace ATL
