// The class library's base: locks over critical sections, counted interface
// pointers, BSTR and VARIANT holders, advising on connection points, and the
// module instance. On the Win32 subset (win32.h).
#pragma once

#include <cassert>
#include <memory>
#include <utility>

#include "win32.h"

#define ATLASSERT(expr) assert(expr)
#define ATLVERIFY(expr) ((void)(expr))
#define ATL_NO_VTABLE

namespace ATL {

// ---- module ---------------------------------------------------------------------

// The module's instance handles. Code of a shared library and of the program
// share one instance here: the program's (GetModuleHandleW(nullptr)).
class CAtlBaseModule {
 public:
  // GetModuleInstance / GetResourceInstance: the program's module handle.
  HINSTANCE GetModuleInstance() const { return GetModuleHandleW(nullptr); }
  HINSTANCE GetResourceInstance() const { return GetModuleHandleW(nullptr); }
};
inline CAtlBaseModule _AtlBaseModule;

// ---- critical sections ------------------------------------------------------------

// A critical section that the owner initialises (Init) and deletes (Term).
class CComCriticalSection {
 public:
  CComCriticalSection() { m_sec.impl = nullptr; }
  // Init: S_OK, or E_OUTOFMEMORY when the section cannot be made.
  HRESULT Init() { return InitializeCriticalSectionAndSpinCount(&m_sec, 0) ? S_OK : E_OUTOFMEMORY; }
  // Term: deletes the section (after Init only).
  HRESULT Term() {
    DeleteCriticalSection(&m_sec);
    m_sec.impl = nullptr;
    return S_OK;
  }
  // Lock / Unlock: enter and leave (recursive).
  HRESULT Lock() {
    EnterCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Unlock() {
    LeaveCriticalSection(&m_sec);
    return S_OK;
  }

  CRITICAL_SECTION m_sec;
};

// A critical section initialised by its constructor and deleted by its destructor.
class CComAutoCriticalSection : public CComCriticalSection {
 public:
  CComAutoCriticalSection() { CComCriticalSection::Init(); }
  ~CComAutoCriticalSection() { CComCriticalSection::Term(); }
  CComAutoCriticalSection(const CComAutoCriticalSection&) = delete;
  CComAutoCriticalSection& operator=(const CComAutoCriticalSection&) = delete;

 private:
  HRESULT Init();  // done by the constructor
  HRESULT Term();  // done by the destructor
};

// A critical section that Term may delete only once and that the destructor
// deletes when it still exists.
class CComSafeDeleteCriticalSection : public CComCriticalSection {
 public:
  CComSafeDeleteCriticalSection() = default;
  ~CComSafeDeleteCriticalSection() { Term(); }
  CComSafeDeleteCriticalSection(const CComSafeDeleteCriticalSection&) = delete;
  CComSafeDeleteCriticalSection& operator=(const CComSafeDeleteCriticalSection&) = delete;
  HRESULT Init() {
    HRESULT hr = CComCriticalSection::Init();
    m_bInitialized = SUCCEEDED(hr);
    return hr;
  }
  HRESULT Term() {
    if (!m_bInitialized) return S_OK;
    m_bInitialized = false;
    return CComCriticalSection::Term();
  }

  bool m_bInitialized = false;
};

// A lock that locks nothing (single-threaded objects).
class CComFakeCriticalSection {
 public:
  HRESULT Lock() { return S_OK; }
  HRESULT Unlock() { return S_OK; }
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
};

// Holds a lock of type TLock (Lock/Unlock) for its scope.
template <class TLock>
class CComCritSecLock {
 public:
  // Locks at once unless initialLock is false.
  explicit CComCritSecLock(TLock& cs, bool initialLock = true) : m_cs(cs) {
    if (initialLock) Lock();
  }
  ~CComCritSecLock() {
    if (m_bLocked) Unlock();
  }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;
  HRESULT Lock() {
    HRESULT hr = m_cs.Lock();
    if (SUCCEEDED(hr)) m_bLocked = true;
    return hr;
  }
  void Unlock() {
    m_bLocked = false;
    m_cs.Unlock();
  }

 private:
  TLock& m_cs;
  bool m_bLocked = false;
};

// Holds a CRITICAL_SECTION for its scope.
class CCritSecLock {
 public:
  explicit CCritSecLock(CRITICAL_SECTION& cs, bool initialLock = true) : m_cs(cs) {
    if (initialLock) Lock();
  }
  ~CCritSecLock() {
    if (m_bLocked) Unlock();
  }
  CCritSecLock(const CCritSecLock&) = delete;
  CCritSecLock& operator=(const CCritSecLock&) = delete;
  void Lock() {
    EnterCriticalSection(&m_cs);
    m_bLocked = true;
  }
  void Unlock() {
    m_bLocked = false;
    LeaveCriticalSection(&m_cs);
  }

 private:
  CRITICAL_SECTION& m_cs;
  bool m_bLocked = false;
};

// ---- modules -------------------------------------------------------------------------

struct _ATL_OBJMAP_ENTRY;
typedef void (*_ATL_TERMFUNC)(DWORD_PTR data);

// CAtlModule: the module's lock count and termination functions. The last
// module constructed becomes _pAtlModule, which the COM objects count on.
class CAtlModule {
 public:
  CAtlModule();
  virtual ~CAtlModule();
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;
  // Lock / Unlock: the count of live objects and server locks; the new count.
  virtual LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
  virtual LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
  virtual LONG GetLockCount() { return m_nLockCnt; }
  // AddTermFunc: a function that Term calls (the last added first) with `data`.
  HRESULT AddTermFunc(_ATL_TERMFUNC func, DWORD_PTR data);
  // Term: runs the termination functions once.
  void Term();

  LONG volatile m_nLockCnt = 0;

 private:
  struct TermEntry;
  TermEntry* m_pTermFuncs = nullptr;
  CComCriticalSection m_csTerm;
};
inline CAtlModule* _pAtlModule = nullptr;

// CComModule: a module with its instance handles and object map (atlcom.h):
// DllGetClassObject over the map, DllCanUnloadNow over the lock count.
class CComModule : public CAtlModule {
 public:
  CComModule() { m_csObjMap.Init(); }
  ~CComModule() override;
  // Init: records the object map (may be null) and the instance; S_OK.
  HRESULT Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE instance, const GUID* libId = nullptr) {
    m_pObjMap = objectMap;
    m_hInst = m_hInstResource = instance ? instance : GetModuleHandleW(nullptr);
    if (libId) m_libid = *libId;
    return S_OK;
  }
  // Term: releases the class factories made so far, then runs the termination functions.
  void Term();
  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInstResource; }
  // GetClassObject / DllGetClassObject: the class factory of clsid from the
  // object map, asked for riid (made on first use, kept until Term);
  // CLASS_E_CLASSNOTAVAILABLE for a class the map does not have.
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
  HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    return GetClassObject(clsid, riid, ppv);
  }
  // DllCanUnloadNow: S_OK when no object or server lock holds the module, else S_FALSE.
  HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }

  HINSTANCE m_hInst = nullptr;
  HINSTANCE m_hInstResource = nullptr;
  _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
  GUID m_libid = GUID_NULL;

 private:
  CComCriticalSection m_csObjMap;
};

// ---- counted interface pointers ------------------------------------------------------

// CComPtr: holds one reference on the interface in p.
template <class T>
class CComPtr {
 public:
  CComPtr() noexcept : p(nullptr) {}
  CComPtr(std::nullptr_t) noexcept : p(nullptr) {}
  // From a raw pointer: takes a new reference (AddRef).
  CComPtr(T* lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() {
    if (p) p->Release();
  }
  CComPtr& operator=(T* lp) noexcept {
    if (p != lp) CComPtr(lp).Swap(*this);
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) CComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  operator T*() const noexcept { return p; }
  T& operator*() const { return *p; }
  T* operator->() const noexcept { return p; }
  // operator&: the address of p, for an out-argument; p must be null (a
  // reference it held would not be released).
  T** operator&() noexcept {
    ATLASSERT(p == nullptr);
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator==(T* other) const noexcept { return p == other; }
  bool operator!=(T* other) const noexcept { return p != other; }
  bool operator<(T* other) const noexcept { return p < other; }

  // Release: drops the reference and makes p null.
  void Release() noexcept {
    T* t = p;
    if (t) {
      p = nullptr;
      t->Release();
    }
  }
  // Attach: takes over a reference the caller owned (no AddRef); releases the old one.
  void Attach(T* lp) noexcept {
    if (p) p->Release();
    p = lp;
  }
  // Detach: gives the reference to the caller; p becomes null.
  T* Detach() noexcept {
    T* t = p;
    p = nullptr;
    return t;
  }
  // CopyTo: a new reference for the caller; E_POINTER for a null target.
  HRESULT CopyTo(T** target) const noexcept {
    if (!target) return E_POINTER;
    *target = p;
    if (p) p->AddRef();
    return S_OK;
  }
  // QueryInterface: asks p for Q; the caller owns the result.
  template <class Q>
  HRESULT QueryInterface(Q** target) const noexcept {
    if (!target) return E_POINTER;
    if (!p) return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(target));
  }
  // IsEqualObject: true when both point to the same COM identity (IUnknown).
  bool IsEqualObject(IUnknown* other) const noexcept {
    if (!p && !other) return true;
    if (!p || !other) return false;
    CComPtr<IUnknown> a, b;
    p->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&a));
    other->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&b));
    return a.p == b.p;
  }
  void Swap(CComPtr& other) noexcept { std::swap(p, other.p); }

  T* p;
};

// CComQIPtr: a CComPtr that asks any interface for T on assignment.
template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  // From another interface: QueryInterface for *piid (null when refused).
  CComQIPtr(IUnknown* lp) noexcept {
    if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
  }
  CComQIPtr& operator=(T* lp) noexcept {
    CComPtr<T>::operator=(lp);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* lp) noexcept {
    CComQIPtr fresh(lp);
    this->Swap(fresh);
    return *this;
  }
};

template <>
class CComQIPtr<IUnknown, &__uuidof(IUnknown)> : public CComPtr<IUnknown> {
 public:
  CComQIPtr() noexcept = default;
  // From any interface: the object's IUnknown identity.
  CComQIPtr(IUnknown* lp) noexcept {
    if (lp) lp->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&p));
  }
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<IUnknown>(other.p) {}
  CComQIPtr& operator=(IUnknown* lp) noexcept {
    CComQIPtr fresh(lp);
    Swap(fresh);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<IUnknown>::operator=(other.p);
    return *this;
  }
};

// ---- BSTR -------------------------------------------------------------------------------

// CComBSTR: owns the BSTR in m_str (null is the empty text).
class CComBSTR {
 public:
  CComBSTR() noexcept : m_str(nullptr) {}
  CComBSTR(std::nullptr_t) noexcept : m_str(nullptr) {}
  CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
  // A text of `length` units, copied from text or zeroed when text is null.
  CComBSTR(int length, LPCOLESTR text = nullptr)
      : m_str(length >= 0 ? SysAllocStringLen(text, static_cast<UINT>(length)) : nullptr) {}
  // From narrow text: converted from UTF-8, as the layer's CString does.
  explicit CComBSTR(LPCSTR text) : m_str(nullptr) {
    if (text) {
      std::u16string w = win32::Utf8ToUtf16(text);
      m_str = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    }
  }
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
  ~CComBSTR() { SysFreeString(m_str); }
  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) {
      SysFreeString(m_str);
      m_str = other.m_str;
      other.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR text) {
    if (text != m_str) Attach(SysAllocString(text));
    return *this;
  }

  // Length / ByteLength: units / bytes of the text.
  unsigned int Length() const noexcept { return SysStringLen(m_str); }
  unsigned int ByteLength() const noexcept { return SysStringByteLen(m_str); }
  operator BSTR() const noexcept { return m_str; }
  // operator&: the address of m_str, for an out-argument; m_str must be null.
  BSTR* operator&() noexcept {
    ATLASSERT(m_str == nullptr);
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }
  // Copy: a new BSTR with the same text, owned by the caller (null for null).
  BSTR Copy() const {
    if (!m_str) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), SysStringByteLen(m_str));
  }
  // CopyTo: Copy into *target; E_POINTER for a null target, E_OUTOFMEMORY when the copy fails.
  HRESULT CopyTo(BSTR* target) const {
    if (!target) return E_POINTER;
    *target = Copy();
    return (m_str && !*target) ? E_OUTOFMEMORY : S_OK;
  }
  // Attach: takes over a BSTR the caller owned; frees the old one.
  void Attach(BSTR text) noexcept {
    if (m_str != text) {
      SysFreeString(m_str);
      m_str = text;
    }
  }
  // Detach: gives m_str to the caller.
  BSTR Detach() noexcept {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  // Append: adds `length` units of text (all of a NUL-terminated text by default).
  HRESULT Append(LPCOLESTR text, int length) {
    if (length < 0) return E_INVALIDARG;
    if (!text || length == 0) return S_OK;
    const UINT old = Length();
    BSTR n = SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
    if (!n) return E_OUTOFMEMORY;
    for (UINT i = 0; i < old; ++i) n[i] = m_str[i];
    for (int i = 0; i < length; ++i) n[old + static_cast<UINT>(i)] = text[i];
    Attach(n);
    return S_OK;
  }
  HRESULT Append(LPCOLESTR text) {
    return text ? Append(text, static_cast<int>(win32::WideLength(text))) : S_OK;
  }
  HRESULT Append(const CComBSTR& other) { return AppendBSTR(other.m_str); }
  HRESULT AppendBSTR(BSTR text) { return Append(text, static_cast<int>(SysStringLen(text))); }
  CComBSTR& operator+=(LPCOLESTR text) {
    Append(text);
    return *this;
  }
  CComBSTR& operator+=(const CComBSTR& other) {
    Append(other);
    return *this;
  }
  // operator==: the same units (null equals the empty text).
  bool operator==(const CComBSTR& other) const noexcept {
    return Equal(other.m_str, other.Length());
  }
  bool operator==(LPCOLESTR text) const noexcept {
    return Equal(text, text ? static_cast<unsigned>(win32::WideLength(text)) : 0);
  }
  bool operator!=(const CComBSTR& other) const noexcept { return !(*this == other); }
  bool operator!=(LPCOLESTR text) const noexcept { return !(*this == text); }

  BSTR m_str;

 private:
  bool Equal(const OLECHAR* t, unsigned n) const noexcept {
    if (Length() != n) return false;
    for (unsigned i = 0; i < n; ++i)
      if (m_str[i] != t[i]) return false;
    return true;
  }
};

// ---- VARIANT ------------------------------------------------------------------------------

// CComVariant: a VARIANT that clears itself.
class CComVariant : public tagVARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  ~CComVariant() { Clear(); }
  CComVariant(const VARIANT& src) {
    VariantInit(this);
    InternalCopy(&src);
  }
  CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
  CComVariant(LPCOLESTR text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
    if (!bstrVal && text) SetError(E_OUTOFMEMORY);
  }
  CComVariant(const CComBSTR& text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = text.Copy();
    if (!bstrVal && text.m_str) SetError(E_OUTOFMEMORY);
  }
  CComVariant(bool b) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(int v, VARTYPE type = VT_I4) noexcept { SetInt32(v, type); }
  CComVariant(unsigned int v, VARTYPE type = VT_UI4) noexcept {
    SetInt32(static_cast<int>(v), type);
  }
  CComVariant(BYTE v) noexcept {
    VariantInit(this);
    vt = VT_UI1;
    bVal = v;
  }
  CComVariant(char v) noexcept {
    VariantInit(this);
    vt = VT_I1;
    cVal = v;
  }
  CComVariant(short v) noexcept {
    VariantInit(this);
    vt = VT_I2;
    iVal = v;
  }
  CComVariant(unsigned short v) noexcept {
    VariantInit(this);
    vt = VT_UI2;
    uiVal = v;
  }
  CComVariant(long v) noexcept {
    VariantInit(this);
    vt = VT_I8;
    llVal = v;
  }
  CComVariant(unsigned long v) noexcept {
    VariantInit(this);
    vt = VT_UI8;
    ullVal = v;
  }
  CComVariant(long long v) noexcept {
    VariantInit(this);
    vt = VT_I8;
    llVal = static_cast<LONGLONG>(v);
  }
  CComVariant(unsigned long long v) noexcept {
    VariantInit(this);
    vt = VT_UI8;
    ullVal = static_cast<ULONGLONG>(v);
  }
  CComVariant(float v) noexcept {
    VariantInit(this);
    vt = VT_R4;
    fltVal = v;
  }
  CComVariant(double v, VARTYPE type = VT_R8) noexcept {
    VariantInit(this);
    vt = type == VT_DATE ? VT_DATE : VT_R8;
    dblVal = v;
  }
  // From interfaces: takes a new reference.
  CComVariant(IDispatch* d) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = d;
    if (d) d->AddRef();
  }
  CComVariant(IUnknown* u) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = u;
    if (u) u->AddRef();
  }

  CComVariant& operator=(const CComVariant& src) {
    if (this != &src) InternalCopy(&src);
    return *this;
  }
  CComVariant& operator=(const VARIANT& src) {
    if (static_cast<const VARIANT*>(this) != &src) InternalCopy(&src);
    return *this;
  }
  template <class V>
  CComVariant& operator=(V value) {
    CComVariant fresh(value);
    Clear();
    *static_cast<VARIANT*>(this) = fresh;
    fresh.vt = VT_EMPTY;
    return *this;
  }

  // Clear: frees what the variant owns; VT_EMPTY afterwards.
  HRESULT Clear() { return VariantClear(this); }
  // Copy: clears this, then copies src (see VariantCopy).
  HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
  // CopyTo: a copy of a BSTR variant's text for the caller; DISP_E_TYPEMISMATCH otherwise.
  HRESULT CopyTo(BSTR* target) const {
    if (!target) return E_POINTER;
    if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    *target = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstrVal), SysStringByteLen(bstrVal));
    return (bstrVal && !*target) ? E_OUTOFMEMORY : S_OK;
  }
  // Attach: takes over src's contents (src becomes VT_EMPTY). Detach: the reverse.
  HRESULT Attach(VARIANT* src) {
    if (!src) return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    *static_cast<VARIANT*>(this) = *src;
    src->vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT Detach(VARIANT* dest) {
    if (!dest) return E_POINTER;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = *static_cast<VARIANT*>(this);
    vt = VT_EMPTY;
    return S_OK;
  }
  // operator==: same type and value (BSTR by text, interfaces by pointer).
  bool operator==(const VARIANT& other) const noexcept {
    if (vt != other.vt) return false;
    switch (vt) {
      case VT_EMPTY:
      case VT_NULL:
        return true;
      case VT_BSTR: {
        const UINT n = SysStringLen(bstrVal);
        if (n != SysStringLen(other.bstrVal)) return false;
        for (UINT i = 0; i < n; ++i)
          if (bstrVal[i] != other.bstrVal[i]) return false;
        return true;
      }
      case VT_I1:
      case VT_UI1:
        return bVal == other.bVal;
      case VT_I2:
      case VT_UI2:
      case VT_BOOL:
        return iVal == other.iVal;
      case VT_I4:
      case VT_UI4:
      case VT_INT:
      case VT_UINT:
      case VT_ERROR:
      case VT_HRESULT:
        return lVal == other.lVal;
      case VT_R4:
        return fltVal == other.fltVal;
      case VT_R8:
      case VT_DATE:
        return dblVal == other.dblVal;
      default:
        return ullVal == other.ullVal;
    }
  }
  bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

 private:
  void SetInt32(int v, VARTYPE type) noexcept {
    VariantInit(this);
    vt = (type == VT_INT || type == VT_UI4 || type == VT_UINT || type == VT_ERROR ||
          type == VT_HRESULT)
             ? type
             : static_cast<VARTYPE>(VT_I4);
    lVal = v;
  }
  void SetError(HRESULT hr) noexcept {
    vt = VT_ERROR;
    scode = hr;
  }
  void InternalCopy(const VARIANT* src) {
    HRESULT hr = Copy(src);
    if (FAILED(hr)) SetError(hr);
  }
};

// ---- connection points ----------------------------------------------------------------------

// AtlAdvise: connects `sink` to the connection point of `iid` of the source
// object; the cookie goes to *cookie. E_INVALIDARG for a null source, the
// failure of QueryInterface, FindConnectionPoint or Advise otherwise.
inline HRESULT AtlAdvise(IUnknown* source, IUnknown* sink, const IID& iid, LPDWORD cookie) {
  if (!source) return E_INVALIDARG;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(__uuidof(IConnectionPointContainer),
                                      reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  if (!container) return E_NOINTERFACE;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(iid, &point);
  if (FAILED(hr)) return hr;
  if (!point) return CONNECT_E_NOCONNECTION;
  return point->Advise(sink, cookie);
}

// AtlUnadvise: ends the connection of `cookie` on the connection point of `iid`.
inline HRESULT AtlUnadvise(IUnknown* source, const IID& iid, DWORD cookie) {
  if (!source) return E_INVALIDARG;
  CComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(__uuidof(IConnectionPointContainer),
                                      reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  if (!container) return E_NOINTERFACE;
  CComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(iid, &point);
  if (FAILED(hr)) return hr;
  if (!point) return CONNECT_E_NOCONNECTION;
  return point->Unadvise(cookie);
}

}  // namespace ATL

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
