// The listener interfaces through which the task managers report progress
// and ends, on the UI thread. Every operation's result is ignored by the
// managers. Texts by value are counted wide strings (CString).
#pragma once

#include <memory>

#include "win32.h"

namespace EasyCurl {
class CHttpRequest;
class CHttpResponse;
}  // namespace EasyCurl

// The export manager's listener.
struct IECExportEvent : IDispatch {
  // progress: a whole percent carried as a float.
  STDMETHOD(OnExportProcessing)(DWORD taskId, float progress) PURE;
  // success is 1 when result is 0.
  STDMETHOD(OnExportProcessComplete)
  (DWORD taskId, int result, int success, LPCWSTR outputPath, void* callerData) PURE;
};
DECLARE_UUIDOF(IECExportEvent, "964a5bba-9705-4135-961b-d8cfea872b1e")

// The FFmpeg task manager's listener.
struct IECHttpUploadEvent : IDispatch {
  STDMETHOD(OnProcessing)
  (int type, DWORD taskId, CString sid, LPCWSTR outputPath, void* callerData, LONGLONG total,
   LONGLONG done, int percent) PURE;
  // result non-zero for success; text: the output path then, else the error text.
  STDMETHOD(OnProcessComplete)
  (int type, DWORD taskId, CString sid, int result, LPCWSTR text, void* callerData) PURE;
};
DECLARE_UUIDOF(IECHttpUploadEvent, "964a5bba-9705-4135-961b-d8cfea872b1d")

typedef std::shared_ptr<EasyCurl::CHttpRequest> HttpRequestPtr;
typedef std::shared_ptr<EasyCurl::CHttpResponse> HttpResponsePtr;

// The download manager's listener. request and response may be empty.
struct IECHttpDownloadEvent : IDispatch {
  STDMETHOD(OnDownloadProgress)
  (DWORD taskId, const HttpRequestPtr& request, const HttpResponsePtr& response, LPCWSTR path,
   void* callerData, LONGLONG total, LONGLONG now, DWORD delta) PURE;
  STDMETHOD(OnDownloadFileComplete)
  (DWORD taskId, int result, const HttpRequestPtr& request, const HttpResponsePtr& response,
   LPCWSTR path, void* callerData) PURE;
  // data: null when result is 0 or nothing arrived; size: the bytes received.
  STDMETHOD(OnDownloadBufferComplete)
  (DWORD taskId, int result, const HttpRequestPtr& request, const HttpResponsePtr& response,
   const BYTE* data, DWORD size, void* callerData) PURE;
};
DECLARE_UUIDOF(IECHttpDownloadEvent, "c8de995e-7743-4e06-b7c9-6a0df9a73685")
