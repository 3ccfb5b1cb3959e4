// Files that pages bring in: downloads ("downloadFile" and their ends, with
// the media tasks that wait for a download and the Downloads-folder mode),
// the open-file dialog ("OpenLocalFile") and files dropped on the page.
#include "Cutils.h"
#include "CxLogger.h"
#include "ECFFmpegManager.h"
#include "ECHttpDownloader.h"
#include "EasyCurl.h"
#include "JsonHelper.h"
#include "MainBrowser.h"
#include "MediaInfoHelper.h"
#include "PageCommandChecks.h"
#include "TextConvert.h"

using pagecmd::FileNamePart;
using pagecmd::ParamText;
using pagecmd::Utf8;

namespace {

// DownloadFile spells this same marker out in its format string and CutOpenFlag searches for it
// here, so the two must change together.
const char16_t kOpenMarker[] = u"&openfilepath=";
// A page's download path may be long, but not without bound.
constexpr int kMaxDownloadPath = 4096;

const char16_t kUserAgent[] =
    u"Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    u"Chrome/55.0.2883.87 Safari/537.36";

}  // namespace

// Builds the request used both for page downloads and for the mask of a WebM merge. The Host
// header is taken from the URL, so both callers check the address with IsWebAddress before they
// come here.
HttpRequestPtr MainBrowser::MakeDownloadRequest(const CString& url) {
  auto request = std::make_shared<EasyCurl::CHttpRequest>();
  request->AddHeader(u"Accept", u"*/*");
  request->AddHeader(u"Accept-Language", u"no-cache");
  request->AddHeader(u"Connection", u"Keep-Alive");
  request->AddHeader(u"Pragma", u"no-cache");
  request->AddHeader(u"User-Agent", kUserAgent);
  request->AddHeader(u"Host", GetUrlHost(url));
  if (CURL* handle = request->GetHandle()) {
    const std::string utf8 = Utf8(url);
    EasyCurl::SetOpt(handle, 10002, utf8.c_str());
    EasyCurl::SetOpt(handle, 155, 1800000L);
  }
  return request;
}

namespace {

// Asks for the address that was really fetched, which after a redirect can differ from the one the
// page gave. Without a request or its curl object the result is empty, and SaveToDownloads stops
// on that.
CString EffectiveUrl(const HttpRequestPtr& request) {
  if (!request || !request->GetEasyCurl()) return CString();
  return EasyCurl::CHttpResponse(request->GetEasyCurl()).GetEffectiveUrl();
}

// Takes the caller data (a CString the command made) and frees it.
CString TakeCallerData(void* callerData) {
  // Each completion handler calls this once. The pointer is dead afterwards and only the returned
  // copy may be used; a second call with the same pointer would free it twice.
  auto* text = static_cast<CString*>(callerData);
  if (text == nullptr) return CString();
  CString copy = *text;
  delete text;
  return copy;
}

// Cuts "&openfilepath=N" off the callback text; the number, or 1 without a marker.
int CutOpenFlag(CString& callback) {
  // For "onDone&openfilepath=0" the marker starts at 6 and is 14 units long, so the number is read
  // from 20, the callback becomes "onDone" and the result is 0. A text without the marker is left
  // whole.
  const int at = callback.Find(kOpenMarker);
  if (at < 0) return 1;
  int32_t flag = 0;
  const CString number =
      callback.Mid(at + static_cast<int>(std::char_traits<char16_t>::length(kOpenMarker)));
  Json::Value value(Utf8(number));
  // A number that cannot be read counts as 0, so a damaged marker opens no folder, while a missing
  // marker does.
  if (!JsonHelper::GetInt(value, flag)) flag = 0;
  callback = callback.Left(at);
  return flag;
}

// A folder at this path does not count as a downloaded file.
bool FileExists(const CString& path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Reserves the first free variant of the path with an empty file, so that
// no download writes over a file that was there, nor two downloads into one
// file; empty when no variant can be made.
CString ReserveDownloadTarget(const CString& path) {
  // The name from NoRepeatFilename can be taken by someone else before it is used; CREATE_NEW then
  // fails instead of opening that file, and the next round asks for another name. Any other error
  // ends the search at once, since a new name would not cure it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const CString target = MainBrowser::NoRepeatFilename(path);
    if (target.IsEmpty()) return CString();
    HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // From here on only the empty file holds the name, so whoever gives up the download has to
      // delete it, as DownloadFile and OnDownloadFileComplete do.
      CloseHandle(file);
      return target;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return CString();
  }
  return CString();
}

}  // namespace

void MainBrowser::DownloadFileRow(const Json::Value& params) {
  DownloadFile(params, GetDownloadEvent());
}

// A null url leaves the member out of the answer altogether, so the page can tell "no address
// known" from an empty one.
void MainBrowser::AnswerDownload(const CString& callback, int code, const CString& path,
                                 const CString* url) {
  Json::Value answer(Json::objectValue);
  answer["code"] = code;
  answer["name"] = Utf8(FileNamePart(path));
  answer["path"] = Utf8(path);
  if (url) answer["url"] = Utf8(*url);
  CStringA text;
  JsonHelper::ToStyledString(answer, text);
  NotifyWeb(callback, Utf8ToCString(text));
}

// Returns true only when the downloader has accepted the task. A null sink or an unreadable text
// member ends without an answer, a refused address or path is answered with code 2 at once, and
// for an accepted task the answer is left to the completion handler.
bool MainBrowser::DownloadFile(const Json::Value& params, IECHttpDownloadEvent* sink) {
  if (sink == nullptr || !params.isObject()) return false;
  CString callback, url, path;
  if (!JsonHelper::GetString(params["callbackName"], callback) ||
      !JsonHelper::GetString(params["url"], url) || !JsonHelper::GetString(params["path"], path))
    return false;
  int32_t openFlag = 1;
  JsonHelper::GetInt(params["openpath"], openFlag);
  bool needRename = false;
  JsonHelper::GetBool(params["needrename"], needRename);  // read; the target rule below decides

  // Only web addresses, and only absolute paths; never over an existing file.
  CString target;
  // An empty path is allowed: it goes on as an empty target, and no file is reserved for it.
  bool usable = pagecmd::IsWebAddress(url) && (path.IsEmpty() || pagecmd::IsLocalPath(path, kMaxDownloadPath));
  if (usable && !path.IsEmpty()) {
    target = ReserveDownloadTarget(path);
    usable = !target.IsEmpty();
  }
  if (!usable) {
    // The path may have been refused for its length, so it is cut to 512 units for the log and to
    // kMaxDownloadPath for the answer.
    CXLOG(3, u"refused download dstPath:%s", path.Left(512).GetString());
    AnswerDownload(callback, 2, path.Left(kMaxDownloadPath), nullptr);
    return false;
  }

  std::shared_ptr<EasyCurl::CHttpRequest> request = MakeDownloadRequest(url);
  CString callerData;
  // The downloader carries a single caller pointer, so the open flag travels inside the callback
  // text: "onDone" with flag 1 becomes "onDone&openfilepath=1".
  callerData.Format(u"%s&openfilepath=%d", callback.GetString(), openFlag);
  auto* data = new CString(callerData);
  // After a non-zero result the string belongs to the completion handler, which frees it through
  // TakeCallerData. On 0 the string and the reserved empty file are both given up here.
  if (CECHttpDownloader::GetInstance()->AddTask(request, sink, data, target, CString()) == 0) {
    delete data;
    if (!target.IsEmpty()) DeleteFileW(target);
    return false;
  }
  CXLOG(1, u"dstPath:%s url:%s", target.GetString(), url.GetString());
  return true;
}

// Settles the file first, then the result code, then who hears of it: a waiting media task, the
// Downloads folder or the page's callback.
HRESULT MainBrowser::OnDownloadFileComplete(DWORD, int success, const HttpRequestPtr& request,
                                            const HttpResponsePtr& response, LPCWSTR pathText,
                                            void* callerData) {
  const CString path(pathText ? pathText : u"");
  if (!response) {
    CXLOG(1, u"OnDownloadFileComplete error. pResponse=NULL");
    DeleteFileW(path);
  } else {
    long status = 0;
    const bool read = EasyCurl::GetInfo(response->GetEasyCurl()->GetHandle(), 0x200002, &status) == 0;
    // Any status but 200, or one that cannot be read, deletes the file, so that an error page
    // saved under the target name does not pass for the download. FileExists below then fails,
    // which gives code 2 even when success is set.
    if (!read || status != 200) {
      if (request)
        CXLOG(3, u"OnDownloadFileComplete error. Code=%d url=%s", read ? static_cast<int>(status) : -1,
              response->GetEffectiveUrl().GetString());
      else
        CXLOG(1, u"OnDownloadFileComplete error. pResponse=NULL");
      DeleteFileW(path);
    }
  }
  // Every return comes after this line, so the caller data is freed whichever branch is taken.
  CString callback = TakeCallerData(callerData);
  const CString url = EffectiveUrl(request);
  int code = 0;
  if (callback.IsEmpty()) {
    code = 1;
    CXLOG(3, u"OnDownloadFileComplete error=%d (callbackName is empty)", code);
  } else if (success != 0 && FileExists(path)) {
    code = 0;
  } else {
    code = 2;
    if (request)
      CXLOG(3, u"OnDownloadFileComplete error=%d (bSucc=%d url=%s file=%s)", code, success,
            url.GetString(), path.GetString());
    else
      CXLOG(3, u"OnDownloadFileComplete error=%d (bSucc=%d file=%s)", code, success, path.GetString());
  }

  // A media task that waited for this download (its mask) goes to the manager now.
  for (auto it = m_pendingMedia.begin(); it != m_pendingMedia.end(); ++it) {
    const std::shared_ptr<FFmpegTaskData>& task = *it;
    // This comparison must run before CutOpenFlag: a mask download carries the bare sid, while
    // DownloadFile adds the marker to its text, and that keeps the two kinds apart.
    if (task->sid.IsEmpty() || task->sid != callback || task->maskPath != path) continue;
    // The pointer is copied first because erase destroys the list element that task refers to. The
    // iterator is not used again, as the function returns.
    std::shared_ptr<FFmpegTaskData> waiting = task;
    m_pendingMedia.erase(it);
    CECFFmpegManager::GetInstance()->Execute(waiting, GetTranscodeEvent());
    return 1;
  }

  const int openFlag = CutOpenFlag(callback);
  // Works only once the marker is cut off. In this mode the page's callback gets no answer; the
  // file is moved instead.
  if (callback.CompareNoCase(u"_file_down_") == 0) {
    SaveToDownloads(request, path, openFlag);
    return 1;
  }
  AnswerDownload(callback, code, path, request ? &url : nullptr);
  if (openFlag != 0) Cutils::OpenFolderAndSelectFile(path);
  return 1;
}

// Any failed step simply returns and leaves the file where the download put it.
void MainBrowser::SaveToDownloads(const HttpRequestPtr& request, const CString& path, int openFlag) {
  CString url = EffectiveUrl(request);
  if (!request || url.IsEmpty()) return;
  // The URL's last segment is the name; one that would leave the folder is refused.
  const CString name = Cutils::GetFileNameFromUrl(url);
  if (!pagecmd::IsPlainFileName(name) || !FileExists(path)) return;
  const CString folder = Cutils::GetDownloadsFolder();
  if (folder.IsEmpty()) return;
  if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) SHCreateDirectoryExW(nullptr, folder, nullptr);
  // The first free variant; an existing file is never replaced.
  CString target;
  // The move is not allowed to replace, so it fails if the unique name was taken after it was
  // chosen, and only that clash is tried again. MOVEFILE_COPY_ALLOWED lets the file go to another
  // volume.
  for (int attempt = 0; attempt < 8 && target.IsEmpty(); ++attempt) {
    char16_t unique[MAX_PATH] = {};
    if (!PathYetAnotherMakeUniqueName(unique, folder, name, nullptr)) return;
    if (MoveFileExW(path, unique, MOVEFILE_COPY_ALLOWED)) target = unique;
    else if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return;
  }
  if (!target.IsEmpty() && openFlag != 0) Cutils::OpenFolderAndSelectFile(target);
}

// Parses a download held in memory as JSON and passes it to the callback. Besides text that does
// not parse, a top-level value that is neither an object nor null gives code 3, so [1,2] is turned
// down.
HRESULT MainBrowser::OnDownloadBufferComplete(DWORD, int success, const HttpRequestPtr&,
                                              const HttpResponsePtr&, const BYTE* bytes,
                                              DWORD count, void* callerData) {
  CString callback = TakeCallerData(callerData);
  // The flag itself is dropped, as there is no file to show, but the marker has to go or the
  // callback name would be wrong.
  CutOpenFlag(callback);
  Json::Value answer(Json::objectValue);
  int code = 0;
  Json::Value data;
  if (callback.IsEmpty()) {
    code = 1;
    CxLogger::GetInstance()->Print(u"Lumetra", u"OnDownloadBufferComplete error : 1(callbackName is empty)");
  } else if (success != 0 && bytes != nullptr && count > 0) {
    if (JsonHelper::ParseBuffer(reinterpret_cast<const char*>(bytes), count, data) &&
        (data.isObject() || data.isNull())) {
      code = 0;
    } else {
      code = 3;
      CxLogger::GetInstance()->Print(u"Lumetra", u"OnDownloadBufferComplete error : 3(json parser error)");
    }
  } else {
    code = 2;
    CxLogger::GetInstance()->Print(u"Lumetra", u"OnDownloadBufferComplete error : 2(no data)");
  }
  answer["code"] = code;
  if (code == 0) answer["data"] = data;
  CStringA text;
  JsonHelper::ToStyledString(answer, text);
  NotifyWeb(callback, Utf8ToCString(text));
  return 1;
}

void MainBrowser::OpenLocalFile(const Json::Value& params) {
  int32_t multiple = 0;
  if (params.isObject()) JsonHelper::GetInt(params["isMultiple"], multiple);
  const CString accept = ParamText(params, "accept");
  std::vector<FileFilterEntry> filters;
  if (!accept.IsEmpty()) {
    FileFilterEntry entry;
    entry.name.Format(u"自定义文件(%s)", accept.GetString());
    entry.patterns = accept;
    entry.enabled = 1;
    filters.push_back(entry);
  }
  const std::vector<CString> paths = Cutils::SelectLocalFile(filters, m_hWnd, multiple != 0);
  // Starts as null and becomes an array with the first append, so when no file is chosen the page
  // gets null and not an empty list.
  Json::Value list(Json::nullValue);
  for (const CString& path : paths) {
    Json::Value entry(Json::objectValue);
    entry["file"] = Utf8(path);
    JsonHelper::SetUInt64String(Cutils::GetFileSize(path), entry["filesize"]);
    // The description is UTF-8 already; it travels as a string.
    entry["info"] = MediaInfoHelper::GetMediaInfoJson(path);
    list.append(entry);
  }
  Json::Value answer(Json::objectValue);
  answer["code"] = 0;
  answer["filelist"] = list;
  ResponseToWeb(params, answer);
}

bool MainBrowser::OnDropFiles(const CString& files) {
  Json::Value list(Json::nullValue);
  int start = 0;
  // The loop runs one step past the text so that the last piece is closed too: "/a|/b" ends its
  // pieces at 2 and 5. Empty pieces and paths that do not exist are left out, and the event fires
  // even when nothing remains.
  for (int i = 0; i <= files.GetLength(); ++i) {
    if (i < files.GetLength() && files[i] != u'|') continue;
    const CString piece = files.Mid(start, i - start);
    start = i + 1;
    if (piece.IsEmpty() || GetFileAttributesW(piece) == INVALID_FILE_ATTRIBUTES) continue;
    Json::Value entry(Json::objectValue);
    entry["file"] = Utf8(piece);
    JsonHelper::SetUInt64String(Cutils::GetFileSize(piece), entry["filesize"]);
    list.append(entry);
  }
  Json::Value payload(Json::objectValue);
  payload["code"] = 0;
  payload["filelist"] = list;
  FireWebEvent(u"dropFile", payload);
  return false;
}
