// The owners' forwarding sinks of the task listeners.
#include <gtest/gtest.h>

#include "TaskEventSinks.h"
#include "atlbase.h"

namespace {

// Checks that the sinks forward listener calls to member functions of the object that owns them.
// View stands for such an owner: it binds some operations, leaves others unbound and writes a log
// of what reaches it. The tests call through the interface pointers, as a manager would, and
// compare return values and log. They also cover a sink that outlives its owner, and the COM side
// of interface lookup and reference counts.
class View {
 public:
  View() : exportEvent(this), uploadEvent(this), downloadEvent(this) {
    exportEvent->onProcessing = &View::OnExportProcessing;
    exportEvent->onComplete = &View::OnExportProcessComplete;
    uploadEvent->onComplete = &View::OnTranscodeComplete;
    downloadEvent->onFileComplete = &View::OnDownloadFileComplete;
    // progress of downloads is not bound, as in the page views
  }
  HRESULT OnExportProcessing(DWORD id, float p) {
    log += "progress " + std::to_string(id) + " " + std::to_string(static_cast<int>(p)) + ";";
    // The handlers return differing numbers, 5 here and 6 on completion, so the test can tell that
    // the owner's own result travels back through the sink.
    return 5;
  }
  HRESULT OnExportProcessComplete(DWORD id, int result, int success, LPCWSTR path, void*) {
    log += "complete " + std::to_string(id) + " " + std::to_string(result) + " " +
           std::to_string(success) + " " + win32::Utf16ToUtf8(path) + ";";
    return 6;
  }
  HRESULT OnTranscodeComplete(int type, DWORD id, const CString& sid, int result, LPCWSTR text,
                              void*) {
    log += "task " + std::to_string(type) + " " + win32::Utf16ToUtf8(sid.Str()) + ";";
    return 0;
  }
  HRESULT OnDownloadFileComplete(DWORD, int result, const HttpRequestPtr&, const HttpResponsePtr&,
                                 LPCWSTR, void* data) {
    log += "file " + std::to_string(result) + ";";
    return 0;
  }
  std::string log;
  CECExportEventPtr<View> exportEvent;
  CECHttpUploadEventPtr<View> uploadEvent;
  CECHttpDownloadEventPtr<View> downloadEvent;
};

TEST(TaskEventSinks, BoundOperationsReachTheOwnerAndOthersAnswerNotBound) {
  View v;
  IECExportEvent* e = v.exportEvent.get();
  EXPECT_EQ(e->OnExportProcessing(3, 45.0f), 5);
  EXPECT_EQ(e->OnExportProcessComplete(3, 0, 1, u"/tmp/out.mp4", nullptr), 6);
  IECHttpUploadEvent* u = v.uploadEvent.get();
  // View binds no upload progress, so the sink answers for itself and the log must gain no entry
  // from this call.
  EXPECT_EQ(u->OnProcessing(4, 1, CString(u"sid-1"), u"", nullptr, 100, 0, 50), kSinkNotBound);
  EXPECT_EQ(u->OnProcessComplete(4, 1, CString(u"sid-1"), 1, u"/x", nullptr), 0);
  IECHttpDownloadEvent* d = v.downloadEvent.get();
  EXPECT_EQ(d->OnDownloadProgress(1, nullptr, nullptr, u"", nullptr, 10, 5, 5), kSinkNotBound);
  EXPECT_EQ(d->OnDownloadFileComplete(1, 1, nullptr, nullptr, u"", nullptr), 0);
  EXPECT_EQ(d->OnDownloadBufferComplete(1, 1, nullptr, nullptr, nullptr, 0, nullptr),
            kSinkNotBound);
  // One log serves the three sinks, so this checks the order of the calls as well as their
  // arguments; the unbound calls leave no trace.
  EXPECT_EQ(v.log, "progress 3 45;complete 3 0 1 /tmp/out.mp4;task 4 sid-1;file 1;");
}

TEST(TaskEventSinks, ReportAfterTheOwnerWentAnswersNotBound) {
  // Declared outside the inner block so that its reference keeps the sink alive once View is
  // destroyed. The late call then lands on a live sink that has to know its owner is gone.
  CComPtr<IECHttpDownloadEvent> held;  // as a manager holds its listener
  {
    View v;
    held = v.downloadEvent.get();
  }
  EXPECT_EQ(held->OnDownloadFileComplete(1, 1, nullptr, nullptr, u"", nullptr), kSinkNotBound);
}

TEST(TaskEventSinks, InterfacesAreFoundByTheirIdentifiersAndCountsFree) {
  View v;
  IECExportEvent* e = v.exportEvent.get();
  void* p = nullptr;
  EXPECT_EQ(e->QueryInterface(__uuidof(IECExportEvent), &p), S_OK);
  EXPECT_EQ(p, e);
  // A successful QueryInterface adds a reference, which is given back at once so that the count at
  // the end can be 1 again.
  e->Release();
  EXPECT_EQ(e->QueryInterface(__uuidof(IDispatch), &p), S_OK);
  e->Release();
  // A refused query adds no reference, so no Release follows. It must also clear p, which still
  // holds the pointer from the query before.
  EXPECT_EQ(e->QueryInterface(__uuidof(IECHttpUploadEvent), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  UINT n = 9;
  EXPECT_TRUE(FAILED(e->GetTypeInfoCount(&n)));
  EXPECT_EQ(v.exportEvent->RefCount(), 1u);
  // Pins the identifier as text, so that a change to the interface's declaration shows up here.
  const GUID expected = win32::GuidFromText("964a5bba-9705-4135-961b-d8cfea872b1e");
  EXPECT_TRUE(__uuidof(IECExportEvent) == expected);
}

}  // namespace
