// The owners' side of the task listeners: one small counted sink object per
// interface that forwards each operation to a member of its owner, and the
// holder that keeps the sink and cuts it off from the owner when the owner
// goes. A report that arrives after that answers 0xFFFFFFFF and runs nothing.
// Sinks are used on the UI thread; their counts may change on any thread.
#pragma once

#include <atomic>
#include <new>
#include <utility>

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

// The owner and the forwarding shared by the sinks: a bound member runs on
// the owner; without owner or binding the call answers kSinkNotBound.
template <class Owner, class Interface>
class CECBoundSink : public CECEventSinkBase<Interface> {
 public:
  Owner* owner = nullptr;

 protected:
  template <class Member, class... Args>
  HRESULT Forward(Member member, Args&&... args) {
    if (owner == nullptr || member == nullptr) return kSinkNotBound;
    return (owner->*member)(std::forward<Args>(args)...);
  }
};

// The sinks of the listeners with a progress and a completion operation.
template <class Owner, class Interface, class ProcessingMember, class CompleteMember>
class CECProgressSink : public CECBoundSink<Owner, Interface> {
 public:
  typedef ProcessingMember Processing;
  typedef CompleteMember Complete;

  void Unbind() {
    this->owner = nullptr;
    onProcessing = nullptr;
    onComplete = nullptr;
  }

  Processing onProcessing = nullptr;
  Complete onComplete = nullptr;
};

template <class Owner>
class CECExportEvent
    : public CECProgressSink<Owner, IECExportEvent, HRESULT (Owner::*)(DWORD, float),
                             HRESULT (Owner::*)(DWORD, int, int, LPCWSTR, void*)> {
 public:
  STDMETHODIMP OnExportProcessing(DWORD taskId, float progress) override {
    return this->Forward(this->onProcessing, taskId, progress);
  }
  STDMETHODIMP OnExportProcessComplete(DWORD taskId, int result, int success, LPCWSTR outputPath,
                                       void* callerData) override {
    return this->Forward(this->onComplete, taskId, result, success, outputPath, callerData);
  }
};

template <class Owner>
class CECHttpUploadEvent
    : public CECProgressSink<
          Owner, IECHttpUploadEvent,
          HRESULT (Owner::*)(int, DWORD, const CString&, LPCWSTR, void*, LONGLONG, LONGLONG, int),
          HRESULT (Owner::*)(int, DWORD, const CString&, int, LPCWSTR, void*)> {
 public:
  // The string id arrives by value; the member gets a reference to the sink's own copy.
  STDMETHODIMP OnProcessing(int type, DWORD taskId, CString sid, LPCWSTR outputPath,
                            void* callerData, LONGLONG total, LONGLONG done, int percent) override {
    const CString copy(sid);
    return this->Forward(this->onProcessing, type, taskId, copy, outputPath, callerData, total,
                         done, percent);
  }
  STDMETHODIMP OnProcessComplete(int type, DWORD taskId, CString sid, int result, LPCWSTR text,
                                 void* callerData) override {
    const CString copy(sid);
    return this->Forward(this->onComplete, type, taskId, copy, result, text, callerData);
  }
};

template <class Owner>
class CECHttpDownloadEvent : public CECBoundSink<Owner, IECHttpDownloadEvent> {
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
    return this->Forward(onProgress, taskId, request, response, path, callerData, total, now, delta);
  }
  STDMETHODIMP OnDownloadFileComplete(DWORD taskId, int result, const HttpRequestPtr& request,
                                      const HttpResponsePtr& response, LPCWSTR path,
                                      void* callerData) override {
    return this->Forward(onFileComplete, taskId, result, request, response, path, callerData);
  }
  STDMETHODIMP OnDownloadBufferComplete(DWORD taskId, int result, const HttpRequestPtr& request,
                                        const HttpResponsePtr& response, const BYTE* data,
                                        DWORD size, void* callerData) override {
    return this->Forward(onBufferComplete, taskId, result, request, response, data, size,
                         callerData);
  }
  void Unbind() {
    this->owner = nullptr;
    onProgress = nullptr;
    onFileComplete = nullptr;
    onBufferComplete = nullptr;
  }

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
