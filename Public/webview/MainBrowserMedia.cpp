// The media task commands of a page view: each fills one FFmpeg task record
// from the page's parameters, checks what will reach an ffmpeg command line,
// hands the record to the FFmpeg task manager and answers at once; the mask
// of a WebM merge is downloaded first. Task status and removal.
#include "Cutils.h"
#include "CxLogger.h"
#include "ECFFmpegManager.h"
#include "ECHttpDownloader.h"
#include "EasyCurl.h"
#include "FFmpegProxy.h"
#include "JsonHelper.h"
#include "LocalSettingManager.h"
#include "MainBrowser.h"
#include "PageCommandChecks.h"

using pagecmd::ParamText;
using pagecmd::Utf8;

namespace {

// The output and unique-name buffers hold 260 units.
constexpr int kMaxTaskPath = MAX_PATH - 1;

// A time for "-ss"/"-to": empty, or digits and colons with at most one point.
bool IsTimeText(const CString& time) {
  // "00:01:02.5" passes, "1.2.3" fails at its second point, and a space or a minus sign fails at
  // once, so the value stays one argument and cannot start another option.
  if (time.GetLength() > 32) return false;
  int points = 0;
  for (int i = 0; i < time.GetLength(); ++i) {
    const char16_t c = time[i];
    if (c == u'.') {
      if (++points > 1) return false;
    } else if (!(c >= u'0' && c <= u'9') && c != u':') {
      return false;
    }
  }
  return true;
}

// A scale: empty, or two whole numbers (each may be negative) joined by a colon.
bool IsScaleText(const CString& scale) {
  if (scale.IsEmpty()) return true;
  if (scale.GetLength() > 32) return false;
  // The first colon splits the text: "1280:-2" gives "1280" and "-2" and passes. In "1:2:3" the
  // right part is "2:3", whose colon is no digit, so a second colon is refused.
  const int colon = scale.Find(u':');
  if (colon < 0) return false;
  auto whole = [](const CString& n) {
    int i = !n.IsEmpty() && n[0] == u'-' ? 1 : 0;
    // An empty part or a lone minus sign has no digits and fails here, so ":720" and "-:720" are
    // refused.
    if (i >= n.GetLength()) return false;
    for (; i < n.GetLength(); ++i)
      if (n[i] < u'0' || n[i] > u'9') return false;
    return true;
  };
  return whole(scale.Left(colon)) && whole(scale.Mid(colon + 1));
}

// A path that ffmpeg reads or writes: empty (the task then fails on its own),
// or absolute, without "." or ".." components and without a double quote.
bool IsTaskPath(const CString& path) {
  if (path.IsEmpty()) return true;
  // A double quote is refused because it could end a quoted argument early. The length limit here
  // is the wide one; IsSafeTask holds the output to kMaxTaskPath as well.
  return pagecmd::IsLocalPath(path, 32767) && path.Find(u'"') < 0;
}

// Every value of the record that reaches a command line passes its check.
bool IsSafeTask(const FFmpegTaskData& task) {
  if (!IsTimeText(task.startTime) || !IsTimeText(task.endTime) || !IsScaleText(task.scale))
    return false;
  for (const CString& s : task.sources)
    if (!IsTaskPath(s)) return false;
  for (const FFmpegCombineItem& item : task.combineItems)
    if (!IsTaskPath(item.source) || !IsTimeText(item.startTime) || !IsTimeText(item.endTime))
      return false;
  // The output must not be empty, unlike sources and mask. The path helpers rely on this: they
  // return an empty path for a bad name or an overlong path, and the refusal happens here.
  return !task.outputPath.IsEmpty() && IsTaskPath(task.outputPath) &&
         task.outputPath.GetLength() <= kMaxTaskPath && IsTaskPath(task.maskPath);
}

// Paths built here use '/' (the folder settings may hold either separator).
CString SlashPath(CString path) {
  path.Replace(u'\\', u'/');
  // One pass is not enough for longer runs: "////" becomes "//" and only then "/".
  while (path.Replace(u"//", u"/") > 0) {
  }
  return path;
}

// The output in the work folder: dst must be a plain name there.
CString TaskFilePath(const CString& key, const CString& name) {
  // The name is checked before it is joined to the folder, since a separator in it could lead out
  // of there.
  if (!pagecmd::IsPlainFileName(name)) return CString();
  return MainBrowser::MakeUniqueTaskFilePath(key, name);
}

}  // namespace

CString MainBrowser::MakeUniqueTaskFilePath(const CString& key, const CString& name) {
  const CString candidate = SlashPath(FFmpegProxy::GetCacheFilePath(key, name));
  // The length is checked before NoRepeatFilename may change the name; IsSafeTask measures the
  // final output path again.
  if (candidate.GetLength() > kMaxTaskPath) return CString();
  return NoRepeatFilename(candidate);
}

// Sets sid and outputPath in any case, but sources only when src is given. Commands that choose
// their own output must therefore set it after this call, or it would be overwritten.
void MainBrowser::FillMediaTaskPaths(const Json::Value& params, FFmpegTaskData& task) {
  const CString src = ParamText(params, "src");
  const CString dst = ParamText(params, "dst");
  const CString id = ParamText(params, "id");
  if (!src.IsEmpty()) task.sources = {src};
  task.sid = id;
  task.outputPath = TaskFilePath(id, dst);
}

// The last step of the media commands: checks the finished record, so all fields must be filled
// before it. The answer only says that the task was handed over; progress and result follow as
// page events.
void MainBrowser::SubmitMediaTask(const Json::Value& params,
                                  const std::shared_ptr<FFmpegTaskData>& task) {
  if (!IsSafeTask(*task)) {
    AnswerRefusedTask(params);
    return;
  }
  CECFFmpegManager::GetInstance()->Execute(task, GetTranscodeEvent());
  ResponseTaskId(params);
}

void MainBrowser::AnswerRefusedTask(const Json::Value& params) {
  const CString id = ParamText(params, "id");
  // Without an id the page could not match the answer to a task, so none is sent.
  if (id.IsEmpty()) return;
  CXLOG(3, u"media task %s refused", id.Left(256).GetString());
  Json::Value answer(Json::objectValue);
  answer["code"] = 1;
  answer["taskid"] = Utf8(id);
  answer["src"] = Utf8(ParamText(params, "src"));
  ResponseToWeb(params, answer);
}

void MainBrowser::MediaGetAudio(const Json::Value& params) {
  auto task = std::make_shared<FFmpegTaskData>();
  task->type = FFMPEG_TASK_GET_AUDIO;
  task->startTime = ParamText(params, "starttime");
  task->endTime = ParamText(params, "endtime");
  FillMediaTaskPaths(params, *task);
  // The page names the whole output path here.
  const CString dst = ParamText(params, "dst");
  // Replaces the work folder path that FillMediaTaskPaths made. The path is used as named, with no
  // search for a free variant; an unusable one becomes empty, and SubmitMediaTask then refuses the
  // task.
  task->outputPath = pagecmd::IsLocalPath(dst, kMaxTaskPath) ? dst : CString();
  SubmitMediaTask(params, task);
}

void MainBrowser::MediaCut(const Json::Value& params) {
  auto task = std::make_shared<FFmpegTaskData>();
  task->type = FFMPEG_TASK_CUT;
  FillMediaTaskPaths(params, *task);
  task->startTime = ParamText(params, "starttime");
  task->endTime = ParamText(params, "endtime");
  SubmitMediaTask(params, task);
}

void MainBrowser::MediaCompress(const Json::Value& params) {
  auto task = std::make_shared<FFmpegTaskData>();
  task->scale = ParamText(params, "scale");
  // 100 is the starting value, kept when the parameters are no object.
  int32_t percent = 100;
  if (params.isObject()) JsonHelper::GetInt(params["percent"], percent);
  task->percent = percent;
  task->type = FFMPEG_TASK_COMPRESS;
  FillMediaTaskPaths(params, *task);
  SubmitMediaTask(params, task);
}

namespace {

// The JSON array held in a text member; null when it is none.
Json::Value ArrayInText(const Json::Value& params, const char* name) {
  // The member is a string that itself holds JSON, so it is parsed a second time. The null
  // returned for anything but an array has no elements, so the callers' loops just do not run.
  const CString text = ParamText(params, name);
  Json::Value value;
  if (text.IsEmpty() || !JsonHelper::ParseString(Utf8(text), value) || !value.isArray())
    return Json::Value();
  return value;
}

// The object must be a JSON object, which both loops' isObject tests ensure before members are
// read. A member that gives no number leaves 0.
int32_t IntMember(const Json::Value& object, const char* name) {
  int32_t n = 0;
  JsonHelper::GetInt(object[name], n);
  return n;
}

}  // namespace

void MainBrowser::MediaAddWaterMark(const Json::Value& params) {
  auto task = std::make_shared<FFmpegTaskData>();
  for (const Json::Value& e : ArrayInText(params, "rectlist")) {
    if (!e.isObject()) continue;
    const int32_t x = IntMember(e, "x"), y = IntMember(e, "y");
    // The page sends a size, but RECT wants edges: x 10 with width 100 gives right 110. The sum is
    // made in 64 bits because two large 32-bit values could overflow an int.
    const int64_t right = static_cast<int64_t>(x) + IntMember(e, "width");
    const int64_t bottom = static_cast<int64_t>(y) + IntMember(e, "height");
    RECT r{x, y, static_cast<LONG>(right), static_cast<LONG>(bottom)};
    task->rects.push_back(r);
  }
  // The rectangles go to a delogo task, whatever the method's name suggests.
  task->type = FFMPEG_TASK_DELOGO;
  FillMediaTaskPaths(params, *task);
  SubmitMediaTask(params, task);
}

void MainBrowser::MediaCombine(const Json::Value& params) {
  auto task = std::make_shared<FFmpegTaskData>();
  int32_t kind = 0;
  if (params.isObject()) JsonHelper::GetInt(params["type"], kind);
  // Only 0, which is also the default, means video; every other number gives an audio merge.
  task->type = kind == 0 ? FFMPEG_TASK_VIDEO_COMBINE : FFMPEG_TASK_AUDIO_COMBINE;
  FillMediaTaskPaths(params, *task);
  // The order of the list is kept in combineItems. Entries that are not objects are skipped
  // without failing the whole task, while a bad path or time in an entry makes IsSafeTask refuse
  // it all.
  for (const Json::Value& e : ArrayInText(params, "srclist")) {
    if (!e.isObject()) continue;
    FFmpegCombineItem item;
    JsonHelper::GetString(e["src"], item.source);
    JsonHelper::GetString(e["starttime"], item.startTime);
    JsonHelper::GetString(e["endtime"], item.endTime);
    task->combineItems.push_back(item);
  }
  SubmitMediaTask(params, task);
}

void MainBrowser::MediaToMp4(const Json::Value& params) {
  auto task = std::make_shared<FFmpegTaskData>();
  task->type = FFMPEG_TASK_TO_MP4;
  FillMediaTaskPaths(params, *task);
  const CString dst = ParamText(params, "dst");
  bool needRename = true;
  if (params.isObject()) JsonHelper::GetBool(params["needrename"], needRename);
  // The path from FillMediaTaskPaths is dropped, because this output lies directly in the cache
  // folder. It stays empty if the name is not plain or the path is too long, and the task is then
  // refused.
  task->outputPath.Empty();
  if (pagecmd::IsPlainFileName(dst)) {
    const CString candidate =
        SlashPath(LocalSettingManager::GetInstance()->GetSettings().CachePath + u"\\" + dst);
    if (candidate.GetLength() <= kMaxTaskPath)
      task->outputPath = needRename ? NoRepeatFilename(candidate) : candidate;
  }
  SubmitMediaTask(params, task);
}

void MainBrowser::MediaToMp4Row(const Json::Value& params) {
  MediaToMp4(params);
  // Runs even when the task was refused, as MediaToMp4 does not report its outcome.
  LocalSettingManager::GetInstance()->SetReCalcCache();
}

// Needs two files, so the task may have to wait: it is parked in m_pendingMedia while the mask is
// fetched, and OnDownloadFileComplete passes it to the manager when that download ends.
void MainBrowser::MediaWebmCombine(const Json::Value& params) {
  auto task = std::make_shared<FFmpegTaskData>();
  const CString src = ParamText(params, "src");
  const CString dst = ParamText(params, "dst");
  const CString id = ParamText(params, "id");
  const CString maskUrl = ParamText(params, "maskfile");
  task->type = FFMPEG_TASK_WEBM_COMBINE;
  task->sid = id;
  // The mask lands in the work folder under its own plain name.
  const CString maskName = Cutils::GetFileNameFromUrl(maskUrl);
  // Both checks come before any path is built, because the mask's file name is taken from an
  // address that the page supplied.
  if (!pagecmd::IsPlainFileName(maskName) || !pagecmd::IsWebAddress(maskUrl)) {
    AnswerRefusedTask(params);
    return;
  }
  task->sources.push_back(src);
  task->outputPath = TaskFilePath(id, dst);
  task->maskPath = MakeUniqueTaskFilePath(id, maskName);
  if (task->maskPath.IsEmpty() || !IsSafeTask(*task)) {
    AnswerRefusedTask(params);
    return;
  }
  // An empty name yields the work folder itself. It has to exist before the download, which writes
  // the mask into it.
  const CString work = FFmpegProxy::GetCacheFilePath(id, CString());
  if (GetFileAttributesW(work) == INVALID_FILE_ATTRIBUTES) SHCreateDirectoryExW(nullptr, work, nullptr);
  if (GetFileAttributesW(task->maskPath) != INVALID_FILE_ATTRIBUTES) {
    SubmitMediaTask(params, task);
    return;
  }
  // The task is parked before the download starts, because the completion handler looks for it in
  // this list and would otherwise find nothing to run.
  m_pendingMedia.push_back(task);
  CECHttpDownloader* downloader = CECHttpDownloader::GetInstance();
  if (downloader->FindTask(task->sid) == 0) {
    HttpRequestPtr request = MakeDownloadRequest(maskUrl);
    // The caller data is the bare sid without the open marker, since the handler compares it with
    // the task's sid as it stands. It belongs to the handler once AddTask returns non-zero.
    auto* data = new CString(task->sid);
    if (downloader->AddTask(request, GetDownloadEvent(), data, task->maskPath, task->sid) == 0)
      delete data;
  }
  ResponseTaskId(params);
}

void MainBrowser::GetTaskStatus(const Json::Value& params) {
  const CString id = ParamText(params, "id");
  int status = 0;
  Json::Value answer(Json::objectValue);
  bool pending = false;
  // The waiting list is asked first, as a task whose mask is still loading has not reached the
  // manager yet. Such a task reports 2 and no dst; an id found nowhere reports 0.
  for (const auto& task : m_pendingMedia)
    if (!task->sid.IsEmpty() && task->sid == id) pending = true;
  if (pending) {
    status = 2;
  } else {
    FFmpegTaskData copy;
    int state = 0;
    if (CECFFmpegManager::GetInstance()->FindTaskBySid(id, copy, state)) {
      status = state;
      answer["dst"] = Utf8(copy.outputPath);
    }
  }
  answer["code"] = 0;
  answer["status"] = status;
  answer["taskid"] = Utf8(id);
  ResponseToWeb(params, answer);
}

void MainBrowser::DeleteTaskItem(const Json::Value& params) {
  const CString id = ParamText(params, "id");
  if (!id.IsEmpty()) {
    FFmpegTaskData copy;
    int state = 0;
    // The page knows its own id only, so the record is looked up by sid to get the number that
    // RemoveTask wants. The answer is code 0 whether or not a task was found.
    if (CECFFmpegManager::GetInstance()->FindTaskBySid(id, copy, state)) {
      CXLOG(2, u"id=%s,status:%d", id.GetString(), state);
      CECFFmpegManager::GetInstance()->RemoveTask(copy.taskId);
    }
  }
  Json::Value answer(Json::objectValue);
  answer["code"] = 0;
  answer["taskid"] = Utf8(id);
  ResponseToWeb(params, answer);
}
