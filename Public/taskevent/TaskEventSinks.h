// The owners' side of the task listeners: one small counted sink object per
// interface that forwards each operation to a member of its owner, and the
// holder that keeps the sink and cuts it off from the owner when the owner
// goes. A report that arrives after that answers 0xFFFFFFFF and runs nothing.
// Sinks are used on the UI thread; their counts may change on any thread.
#pragma once

#include <atomic>
#include <new>

#include "TaskEvents.h"

constexpr HRESULT kSinkNotBound = static_cast<HRESULT>(0xFFFFFFFF);

// The COM side shared by every sink: counting, the interface lookup, and the
// dispatch operations, which report failure (no type library is carried).
template <class Interface>
class CECEventSinkBase : public Interface {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    return E_NOTIMPL;
  }
  ULONG RefCount() const { return refs_; }

 protected:
  CECEventSinkBase() { InitializeCriticalSection(&lock_); }
  virtual ~CECEventSinkBase() { DeleteCriticalSection(&lock_); }

 private:
  std::atomic<ULONG> refs_{0};
  CRITICAL_SECTION lock_;  // made with the object; the forwarding takes no lock
};

template <class Owner>
class CECExportEvent : public CECEventSinkBase<IECExportEvent> {
 public:
  typedef HRESULT (Owner::*Processing)(DWORD, float);
  typedef HRESULT (Owner::*Complete)(DWORD, int, int, LPCWSTR, void*);

  STDMETHODIMP OnExportProcessing(DWORD taskId, float progress) override {
    if (!owner || !onProcessing) return kSinkNotBound;
    return (owner->*onProcessing)(taskId, progress);
  }
  STDMETHODIMP OnExportProcessComplete(DWORD taskId, int result, int success, LPCWSTR outputPath,
                                       void* callerData) override {
    if (!owner || !onComplete) return kSinkNotBound;
    return (owner->*onComplete)(taskId, result, success, outputPath, callerData);
  }
  void Unbind() {
    owner = nullptr;
    onProcessing = nullptr;
    onComplete = nullptr;
  }

  Owner* owner = nullptr;
  Processing onProcessing = nullptr;
  Complete onComplete = nullptr;
};

template <class Owner>
class CECHttpUploadEvent : public CECEventSinkBase<IECHttpUploadEvent> {
 public:
  typedef HRESULT (Owner::*Processing)(int, DWORD, const CString&, LPCWSTR, void*, LONGLONG,
                                       LONGLONG, int);
  typedef HRESULT (Owner::*Complete)(int, DWORD, const CString&, int, LPCWSTR, void*);

  // The string id arrives by value; the member gets a reference to the sink's own copy.
  STDMETHODIMP OnProcessing(int type, DWORD taskId, CString sid, LPCWSTR outputPath,
                            void* callerData, LONGLONG total, LONGLONG done, int percent) override {
    const CString copy(sid);
    if (!owner || !onProcessing) return kSinkNotBound;
    return (owner->*onProcessing)(type, taskId, copy, outputPath, callerData, total, done, percent);
  }
  STDMETHODIMP OnProcessComplete(int type, DWORD taskId, CString sid, int result, LPCWSTR text,
                                 void* callerData) override {
    const CString copy(sid);
    if (!owner || !onComplete) return kSinkNotBound;
    return (owner->*onComplete)(type, taskId, copy, result, text, callerData);
  }
  void Unbind() {
    owner = nullptr;
    onProcessing = nullptr;
    onComplete = nullptr;
  }

  Owner* owner = nullptr;
  Processing onProcessing = nullptr;
  Complete onComplete = nullptr;
};

template <class Owner>
class CECHttpDownloadEvent : public CECEventSinkBase<IECHttpDownloadEvent> {
 public:
  typedef HRESULT (Owner::*Progress)(DWORD, const HttpRequestPtr&, const HttpResponsePtr&, LPCWSTR,
                                     void*, LONGLONG, LONGLONG, DWORD);
  typedef HRESULT (Owner::*FileComplete)(DWORD, int, const HttpRequestPtr&, const HttpResponsePtr&,
                                         LPCWSTR, void*);
  typedef HRESULT (Owner::*BufferComplete)(DWORD, int, const HttpRequestPtr&,
                                           const HttpResponsePtr&, const BYTE*, DWORD, void*);

  STDMETHODIMP OnDownloadProgress(DWORD taskId, const HttpRequestPtr& request,
                                  const HttpResponsePtr& response, LPCWSTR path, void* callerData,
                                  LONGLONG total, LONGLONG now, DWORD delta) override {
    if (!owner || !onProgress) return kSinkNotBound;
    return (owner->*onProgress)(taskId, request, response, path, callerData, total, now, delta);
  }
  STDMETHODIMP OnDownloadFileComplete(DWORD taskId, int result, const HttpRequestPtr& request,
                                      const HttpResponsePtr& response, LPCWSTR path,
                                      void* callerData) override {
    if (!owner || !onFileComplete) return kSinkNotBound;
    return (owner->*onFileComplete)(taskId, result, request, response, path, callerData);
  }
  STDMETHODIMP OnDownloadBufferComplete(DWORD taskId, int result, const HttpRequestPtr& request,
                                        const HttpResponsePtr& response, const BYTE* data,
                                        DWORD size, void* callerData) override {
    if (!owner || !onBufferComplete) return kSinkNotBound;
    return (owner->*onBufferComplete)(taskId, result, request, response, data, size, callerData);
  }
  void Unbind() {
    owner = nullptr;
    onProgress = nullptr;
    onFileComplete = nullptr;
    onBufferComplete = nullptr;
  }

  Owner* owner = nullptr;
  Progress onProgress = nullptr;
  FileComplete onFileComplete = nullptr;
  BufferComplete onBufferComplete = nullptr;
};

// The holder: makes the sink for its owner (attached, nothing bound yet),
// keeps one reference, and on destruction detaches the sink and releases it.
template <class Sink, class Owner>
class CECEventPtr {
 public:
  explicit CECEventPtr(Owner* owner) {
    sink_ = new (std::nothrow) Sink;
    if (sink_ == nullptr) return;
    sink_->AddRef();
    sink_->Unbind();
    sink_->owner = owner;
  }
  virtual ~CECEventPtr() { Detach(); }
  CECEventPtr(const CECEventPtr&) = delete;
  CECEventPtr& operator=(const CECEventPtr&) = delete;

  // Detach: the sink loses its owner and bindings; the holder's reference goes.
  void Detach() {
    if (sink_ == nullptr) return;
    sink_->Unbind();
    sink_->Release();
    sink_ = nullptr;
  }
  Sink* operator->() const { return sink_; }
  Sink* get() const { return sink_; }
  explicit operator bool() const { return sink_ != nullptr; }

 private:
  Sink* sink_ = nullptr;
};

template <class Owner>
using CECExportEventPtr = CECEventPtr<CECExportEvent<Owner>, Owner>;
template <class Owner>
using CECHttpUploadEventPtr = CECEventPtr<CECHttpUploadEvent<Owner>, Owner>;
template <class Owner>
using CECHttpDownloadEventPtr = CECEventPtr<CECHttpDownloadEvent<Owner>, Owner>;
