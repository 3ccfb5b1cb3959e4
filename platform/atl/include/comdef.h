// The compiler's COM support classes: _com_error raised by
// _com_issue_error, the interface smart pointer _com_ptr_t (with
// _COM_SMARTPTR_TYPEDEF) and the shared BSTR holder _bstr_t.
//
// Raising: an operation on a null _com_ptr_t raises E_POINTER; a failed
// QueryInterface in a conversion raises its HRESULT, except E_NOINTERFACE,
// which gives a null pointer; a _bstr_t that cannot allocate raises
// E_OUTOFMEMORY.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "win32.h"

// _com_error: a failed HRESULT as an exception.
class _com_error {
 public:
  explicit _com_error(HRESULT hr) noexcept : m_hresult(hr) {}
  // Error: the HRESULT. WCode: its code for FACILITY_ITF errors of 0x200 and up, else 0.
  HRESULT Error() const noexcept { return m_hresult; }
  WORD WCode() const noexcept {
    const ULONG c = static_cast<ULONG>(m_hresult);
    return (HRESULT_FACILITY(m_hresult) == FACILITY_ITF && (c & 0xFFFF) >= 0x200)
               ? static_cast<WORD>((c & 0xFFFF) - 0x200)
               : 0;
  }
  // ErrorMessage: "Unknown error 0x%08X" or the name of a common HRESULT.
  LPCWSTR ErrorMessage() const;

 private:
  HRESULT m_hresult;
  mutable std::u16string m_message;
};

// _com_issue_error: throws _com_error(hr).
[[noreturn]] void _com_issue_error(HRESULT hr);

// _com_IIID: an interface type with its identifier, for _com_ptr_t.
template <class I, const IID* piid>
class _com_IIID {
 public:
  typedef I Interface;
  static const IID& GetIID() noexcept { return *piid; }
};

// _com_ptr_t: holds one reference on the interface.
template <class _IIID>
class _com_ptr_t {
 public:
  typedef typename _IIID::Interface Interface;

  _com_ptr_t() noexcept : m_pInterface(nullptr) {}
  _com_ptr_t(std::nullptr_t) noexcept : m_pInterface(nullptr) {}
  // From the same interface: a new reference (or, with addRef false, the caller's).
  _com_ptr_t(Interface* p, bool addRef = true) noexcept : m_pInterface(p) {
    if (p && addRef) p->AddRef();
  }
  _com_ptr_t(const _com_ptr_t& other) noexcept : _com_ptr_t(other.m_pInterface) {}
  _com_ptr_t(_com_ptr_t&& other) noexcept : m_pInterface(other.m_pInterface) {
    other.m_pInterface = nullptr;
  }
  // From another interface pointer or smart pointer: QueryInterface (see above).
  template <class Other>
  _com_ptr_t(Other* p) : m_pInterface(nullptr) {
    Query(p);
  }
  template <class OtherIID>
  _com_ptr_t(const _com_ptr_t<OtherIID>& other) : m_pInterface(nullptr) {
    Query(other.GetInterfacePtr());
  }
  ~_com_ptr_t() { _Release(); }

  _com_ptr_t& operator=(Interface* p) noexcept {
    if (p != m_pInterface) {
      if (p) p->AddRef();
      _Release();
      m_pInterface = p;
    }
    return *this;
  }
  _com_ptr_t& operator=(const _com_ptr_t& other) noexcept { return *this = other.m_pInterface; }
  _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
    if (this != &other) {
      _Release();
      m_pInterface = other.m_pInterface;
      other.m_pInterface = nullptr;
    }
    return *this;
  }
  _com_ptr_t& operator=(std::nullptr_t) noexcept {
    _Release();
    return *this;
  }
  template <class Other>
  _com_ptr_t& operator=(Other* p) {
    _com_ptr_t fresh(p);
    std::swap(m_pInterface, fresh.m_pInterface);
    return *this;
  }
  template <class OtherIID>
  _com_ptr_t& operator=(const _com_ptr_t<OtherIID>& other) {
    _com_ptr_t fresh(other);
    std::swap(m_pInterface, fresh.m_pInterface);
    return *this;
  }

  // operator->: the interface; raises E_POINTER when null.
  Interface* operator->() const {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    return m_pInterface;
  }
  Interface& operator*() const {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    return *m_pInterface;
  }
  operator Interface*() const noexcept { return m_pInterface; }
  explicit operator bool() const noexcept { return m_pInterface != nullptr; }
  bool operator!() const noexcept { return m_pInterface == nullptr; }
  // operator&: releases the held reference and gives the slot for an out-argument.
  Interface** operator&() noexcept {
    _Release();
    return &m_pInterface;
  }

  Interface* GetInterfacePtr() const noexcept { return m_pInterface; }
  // Attach: takes over the caller's reference. Detach: gives it back.
  void Attach(Interface* p) noexcept {
    _Release();
    m_pInterface = p;
  }
  Interface* Detach() noexcept {
    Interface* p = m_pInterface;
    m_pInterface = nullptr;
    return p;
  }
  // AddRef / Release: on the held interface; raise E_POINTER when null.
  void AddRef() {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    m_pInterface->AddRef();
  }
  void Release() {
    if (!m_pInterface) _com_issue_error(E_POINTER);
    m_pInterface->Release();
    m_pInterface = nullptr;
  }
  // QueryInterface: asks the held interface for iid (no raising); E_POINTER when null.
  template <class Q>
  HRESULT QueryInterface(const IID& iid, Q** out) const noexcept {
    if (!m_pInterface) return E_POINTER;
    return m_pInterface->QueryInterface(iid, reinterpret_cast<void**>(out));
  }
  static const IID& GetIID() noexcept { return _IIID::GetIID(); }

 private:
  void _Release() noexcept {
    if (m_pInterface) {
      Interface* p = m_pInterface;
      m_pInterface = nullptr;
      p->Release();
    }
  }
  template <class Other>
  void Query(Other* p) {
    if (!p) return;
    HRESULT hr = p->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_pInterface));
    if (FAILED(hr)) {
      m_pInterface = nullptr;
      if (hr != E_NOINTERFACE) _com_issue_error(hr);
    }
  }

  Interface* m_pInterface;
};

#define _COM_SMARTPTR_TYPEDEF(Interface, iid) \
  typedef _com_ptr_t<_com_IIID<Interface, &(iid)>> Interface##Ptr

// _bstr_t: a BSTR shared by copies (counted); null is the empty text.
class _bstr_t {
 public:
  _bstr_t() noexcept : m_data(nullptr) {}
  _bstr_t(const _bstr_t& other) noexcept : m_data(other.m_data) {
    if (m_data) ++m_data->refs;
  }
  _bstr_t(_bstr_t&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
  // From wide or narrow (UTF-8) text: a copy; raises E_OUTOFMEMORY.
  _bstr_t(const OLECHAR* text) : m_data(nullptr) {
    if (text) m_data = Data::Make(SysAllocString(text));
  }
  _bstr_t(const char* text) : m_data(nullptr) {
    if (text) {
      std::u16string w = win32::Utf8ToUtf16(text);
      m_data = Data::Make(SysAllocStringLen(w.data(), static_cast<UINT>(w.size())));
    }
  }
  // From a BSTR: a copy, or (copy false) taking it over.
  _bstr_t(BSTR text, bool copy) : m_data(nullptr) {
    if (!text) return;
    m_data = copy ? Data::Make(SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text),
                                                     SysStringByteLen(text)))
                  : Data::Make(text);
  }
  ~_bstr_t() { Free(); }
  _bstr_t& operator=(const _bstr_t& other) noexcept {
    if (m_data != other.m_data) {
      Free();
      m_data = other.m_data;
      if (m_data) ++m_data->refs;
    }
    return *this;
  }
  _bstr_t& operator=(_bstr_t&& other) noexcept {
    if (this != &other) {
      Free();
      m_data = other.m_data;
      other.m_data = nullptr;
    }
    return *this;
  }
  _bstr_t& operator=(const OLECHAR* text) { return *this = _bstr_t(text); }

  // operator const OLECHAR*: the text (null when empty-null); valid while a copy lives.
  operator const OLECHAR*() const noexcept { return m_data ? m_data->text : nullptr; }
  // operator const char*: the text in UTF-8, kept with the shared data.
  operator const char*() const;
  BSTR GetBSTR() const noexcept { return m_data ? m_data->text : nullptr; }
  // copy: a new BSTR for the caller.
  BSTR copy() const {
    if (!m_data) return nullptr;
    BSTR b = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_data->text),
                                   SysStringByteLen(m_data->text));
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    return b;
  }
  unsigned int length() const noexcept { return m_data ? SysStringLen(m_data->text) : 0; }
  bool operator!() const noexcept { return m_data == nullptr; }
  // Attach: takes over a BSTR (this copy alone). Detach: gives the BSTR to
  // the caller, copying it when it is shared.
  void Attach(BSTR text) {
    Free();
    m_data = text ? Data::Make(text) : nullptr;
  }
  BSTR Detach() {
    if (!m_data) return nullptr;
    BSTR b = m_data->refs == 1 ? std::exchange(m_data->text, nullptr) : copy();
    Free();
    return b;
  }
  _bstr_t& operator+=(const _bstr_t& other) {
    const unsigned a = length(), b = other.length();
    if (b == 0) return *this;
    BSTR n = SysAllocStringLen(nullptr, a + b);
    if (!n) _com_issue_error(E_OUTOFMEMORY);
    for (unsigned i = 0; i < a; ++i) n[i] = m_data->text[i];
    for (unsigned i = 0; i < b; ++i) n[a + i] = other.m_data->text[i];
    Attach(n);
    return *this;
  }
  bool operator==(const _bstr_t& other) const noexcept {
    const unsigned n = length();
    if (n != other.length()) return false;
    for (unsigned i = 0; i < n; ++i)
      if (m_data->text[i] != other.m_data->text[i]) return false;
    return true;
  }
  bool operator!=(const _bstr_t& other) const noexcept { return !(*this == other); }

 private:
  struct Data {
    BSTR text;
    std::atomic<long> refs{1};
    std::string narrow;
    bool narrowReady = false;
    // Make: new shared data over an allocated BSTR; raises E_OUTOFMEMORY for null.
    static Data* Make(BSTR text) {
      if (!text) _com_issue_error(E_OUTOFMEMORY);
      return new Data(text);
    }
    explicit Data(BSTR t) : text(t) {}
    ~Data() { SysFreeString(text); }
  };
  void Free() noexcept {
    if (m_data && --m_data->refs == 0) delete m_data;
    m_data = nullptr;
  }

  Data* m_data;
};
