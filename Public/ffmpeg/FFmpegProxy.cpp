/*
 * Performs one media task by running ffmpeg as a child process, once or several times.
 * ExecuteMediaTask picks the route: a plain copy, an encoder test, a combine, or a single command
 * from BuildCmd. ExecuteCmd runs a command and leaves its exit code in exitCode_, which
 * GetTaskResult then judges together with the output file, so the two must be called as a pair
 * with no other run between them. StopFFmpegTask may come from another thread; process_ and
 * stopped_ are shared with it under the lock given to the constructor.
 */
#include "FFmpegProxy.h"

#include <json/json.h>

#include <cstring>
#include <memory>

#include "AppFlags.h"
#include "Cutils.h"
#include "CxLogger.h"
#include "FileHelpers.h"
#include "LocalSettingManager.h"
#include "PipedProcess.h"
#include "SendDataToCorvel.h"
#include "TextConvert.h"

namespace {

std::string Utf8(const CString& s) { return UnicodeToUtf8(s.GetString()).GetString(); }

bool ProgramExists(const CString& path) {
  return PathFileExistsW(win32::MapProgramName(path.Str()).c_str()) != FALSE;
}

CString Quoted(const CString& text) { return QuoteCommandArgument(text); }

bool FileExists(const CString& path) {
  DWORD a = GetFileAttributesW(path.GetString());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// FoundFFmpeg: the ffmpeg program beside the application; empty (logged) when missing.
CString FoundFFmpeg() {
  const CString ffmpeg = FFmpegProxy::FFmpegPath();
  if (ProgramExists(ffmpeg)) return ffmpeg;
  CXLOG(4, u"ffmpeg.exe not found!");
  return CString();
}

// PieceBase: the work-folder path, without extension, of a combine task's piece.
CString PieceBase(const CString& stem, size_t index) {
  CString base;
  base.Format(u"%s_%d", FFmpegProxy::GetCacheFilePath(stem, stem).GetString(),
              static_cast<int>(index));
  return base;
}

}  // namespace

namespace ffmpegproxy {

CString PathArgument(const CString& raw) {
  const CString path = ChildPath(raw);
  // ffmpeg would read a leading hyphen as an option, so the file protocol is put in front: -a.mp4
  // becomes file:-a.mp4.
  if (!path.IsEmpty() && path[0] == u'-') return Quoted(u"file:" + path);
  return Quoted(path);
}

CString ValueArgument(const CString& value) {
  // A plain value such as 00:00:05 stays bare, and an empty value adds no argument.
  if (value.Find(u' ') >= 0 || value.Find(u'"') >= 0 || value.Find(u'\t') >= 0)
    return Quoted(value);
  return value;
}

bool IsSafeScale(const CString& scale) {
  // The text is pasted into a filter, where these characters could end the value, start another
  // filter or split the argument. "1280:720" and "640:-2" pass, "1280:720,hflip" does not. An
  // empty text passes too, so BuildCmd tests for that itself.
  for (int i = 0; i < scale.GetLength(); ++i) {
    char16_t c = scale[i];
    if (c <= u' ' || c == u',' || c == u';' || c == u'[' || c == u']' || c == u'\'' || c == u'"' ||
        c == u'\\' || c == u'=')
      return false;
  }
  return true;
}

CString FileStem(const CString& sid) {
  CString out;
  for (int i = 0; i < sid.GetLength(); ++i) {
    char16_t c = sid[i];
    const bool reserved = c < u' ' || c == u'\\' || c == u'/' || c == u':' || c == u'*' ||
                          c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
    out += reserved ? u'_' : c;
  }
  // Dots are legal in a name, but these two alone mean the current and the parent folder. An id
  // such as "a/b:c" has already become "a_b_c".
  if (out == u"." || out == u"..") out = u"_";
  return out;
}

std::string CutFilenameMember(const std::string& probe) {
  const std::string key = "\"filename\":";
  size_t at = probe.find(key);
  if (at == std::string::npos) return probe;
  // The value ends at a quote followed by a comma, and both are cut with it: {"filename": "x.mp4",
  // "nb_streams": 2} becomes { "nb_streams": 2}. When no such end follows, the probe text is
  // returned whole.
  size_t end = probe.find("\",", at + key.size());
  if (end == std::string::npos) return probe;
  return probe.substr(0, at) + probe.substr(end + 2);
}

uint32_t VideoBitRateOf(const std::string& probe) {
  if (probe.empty()) return 0;
  Json::Value root;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string err;
  if (!r->parse(probe.data(), probe.data() + probe.size(), &root, &err) || !root.isObject())
    return 0;
  const Json::Value& streams = root["streams"];
  if (!streams.isArray()) return 0;
  for (const Json::Value& s : streams) {
    if (!s.isObject()) continue;
    const Json::Value& type = s["codec_type"];
    if (!type.isString()) continue;
    CStringA t(type.asCString());
    if (t.CompareNoCase("video") != 0) continue;
    // The first video stream decides, even when it has no rate. The rate may be a number or a
    // text: "1500000" gives 1500000, while a text without leading digits, or a missing member,
    // gives 0, which callers take as unknown.
    const Json::Value& rate = s["bit_rate"];
    int64_t v = 0;
    if (rate.isIntegral()) {
      v = rate.asInt64();
    } else if (rate.isString()) {
      v = strtoll(rate.asCString(), nullptr, 10);
    }
    return static_cast<uint32_t>(v);
  }
  return 0;
}

void ForceDelete(const CString& path) {
  if (!PathFileExistsW(path.GetString())) return;
  ForceDeleteFile(path, false);
}

}  // namespace ffmpegproxy

using ffmpegproxy::PathArgument;
using ffmpegproxy::ValueArgument;

// The lock is borrowed and must outlive the proxy. The manager passes its table's lock, so
// stopping a task and changing the task map exclude each other.
FFmpegProxy::FFmpegProxy(const FFmpegTaskData& task, CRITICAL_SECTION* lock)
    : task_(task), lock_(lock) {}

CString FFmpegProxy::FFmpegPath() { return Cutils::GetAppPath(u"local_deps/ffmpeg.exe"); }
CString FFmpegProxy::FFprobePath() { return Cutils::GetAppPath(u"local_deps/ffprobe.exe"); }

CString FFmpegProxy::GetCacheFilePath(const CString&, const CString& suffix) {
  // The first parameter has no effect. An empty suffix gives the work folder itself with a
  // backslash at its end, which is how ExecuteCmd asks for it.
  LocalSettings s;
  LocalSettingManager::GetInstance()->GetSettings(s);
  return s.ExportPath + u"\\" + suffix;
}

CString FFmpegProxy::SingleSourceOrEmpty() const {
  return task_.sources.size() == 1 ? task_.sources[0] : CString();
}

int FFmpegProxy::ExecuteMediaTask() {
  if (!ProgramExists(FFprobePath())) {
    CXLOG(4, u"ffprobe.exe not existed!%s", FFprobePath().GetString());
    return 0;
  }
  if (!ProgramExists(FFmpegPath())) {
    CXLOG(4, u"ffmpeg.exe not existed!%s", FFmpegPath().GetString());
    return 0;
  }
  switch (task_.type) {
    case FFMPEG_TASK_HW_ENCODER_TEST: {
      const CString& e = task_.encoders;
      // Find gives an index, or -1 when the word is absent. The manager's encoder words start with
      // a space, so a match lies above 0: "nvenc" in " nvenc " is at 1.
      if (e.Find(u"qsv") <= 0) return 0;
      if (e.Find(u"nvenc") <= 0) return TestHwEncoder(u"h264_qsv");
      // The second test runs only when the first fails; one working encoder is enough for a result
      // of 1.
      return TestHwEncoder(u"h264_nvenc") || TestHwEncoder(u"h264_qsv");
    }
    case FFMPEG_TASK_VIDEO_COMBINE:
      return ExecuteVideoCombineTask();
    case FFMPEG_TASK_AUDIO_COMBINE:
      return ExecuteAudioCombineTask();
    case FFMPEG_TASK_COMPRESS:
      // Full quality with no scaling leaves nothing to encode, so the single source is copied over
      // any existing output. This route skips GetTaskResult, and the copy's own success is the
      // result.
      if (task_.percent == 100 && task_.scale.IsEmpty()) {
        CXLOG(2, u"FFMPEG_TASK_COMPRESS not compress");
        const CString src = SingleSourceOrEmpty();
        if (src.IsEmpty() || !FileExists(src)) return 0;
        return CopyFileW(src.GetString(), task_.outputPath.GetString(), FALSE) ? 1 : 0;
      }
      break;
    default:
      break;
  }
  const CString command = BuildCmd();
  CXLOG(2, u"ExecuteMediaTask:%s", command.GetString());
  if (command.IsEmpty()) return 0;
  const std::string output = ExecuteCmd(command);
  // The mask is an input of this run alone and is deleted whether or not the run succeeded.
  if (task_.type == FFMPEG_TASK_WEBM_COMBINE) ffmpegproxy::ForceDelete(task_.maskPath);
  return GetTaskResult(output, task_.outputPath, command);
}

CString FFmpegProxy::BuildCmd() {
  const CString ffmpeg = FoundFFmpeg();
  if (ffmpeg.IsEmpty()) return CString();
  const CString D = PathArgument(task_.outputPath);
  // Stays empty for a type not handled here, a source count other than one, a refused scale, no
  // rectangles or no mask; the check at the end turns that into an empty command, which
  // ExecuteMediaTask counts as failure. Compress and WebM tasks also run ffprobe while the command
  // is being built.
  CString args;
  if (task_.sources.size() == 1) {
    const CString S = PathArgument(task_.sources[0]);
    switch (task_.type) {
      case FFMPEG_TASK_CUT:
        // The times follow the input, so both count from the start of the source: 10 to 15 gives
        // five seconds. The -y lets ffmpeg replace an existing file instead of asking.
        args = u"-i " + S + u" -y -ss " + ValueArgument(task_.startTime) + u" -to " +
               ValueArgument(task_.endTime) + u" -vcodec h264 -r 24 " + D;
        break;
      case FFMPEG_TASK_GET_AUDIO:
        if (!task_.startTime.IsEmpty() && !task_.endTime.IsEmpty())
          args = u"-i " + S + u" -ss " + ValueArgument(task_.startTime) + u" -to " +
                 ValueArgument(task_.endTime) + u" -ar 44100 -ac 2 -b:a 192k -acodec libmp3lame " +
                 D + u" -y";
        else
          args = u"-i " + S + u" -ar 44100 -ac 2 -b:a 192k -acodec libmp3lame " + D + u" -y";
        break;
      case FFMPEG_TASK_COMPRESS: {
        // A scale text that could leave its filter is refused: no command.
        if (!ffmpegproxy::IsSafeScale(task_.scale)) break;
        args = u"-y -i " + S + u" -c:v libx264";
        bool added = false;
        if (task_.percent >= 1 && task_.percent <= 99) {
          const uint32_t rate = GetVideoBitRate(task_.sources[0]);
          // Widened before the multiplication, because 60000000 times 80 no longer fits in 32
          // bits. A rate of 2000000 at 50 percent gives 1000000.
          const long long bits = rate < 1 ? 0 : static_cast<long long>(rate) * task_.percent / 100;
          CString part;
          part.Format(u" -b:v %lld ", bits);
          args += part;
          added = true;
        }
        if (!task_.scale.IsEmpty()) {
          args += u" -vf scale=" + task_.scale + u" ";
          added = true;
        }
        // Both optional parts end in a space; without them the codec name would run into the next
        // option.
        if (!added) args += u" ";
        args += u"-c:a copy " + D;
        break;
      }
      case FFMPEG_TASK_DELOGO: {
        if (task_.rects.empty()) break;
        args = u"-y -i " + S + u" -filter_complex";
        CString filter;
        for (size_t i = 0; i < task_.rects.size(); ++i) {
          const RECT& r = task_.rects[i];
          CString one;
          // Corners become a position and a size: left 10, top 20, right 110, bottom 70 give
          // x=10:y=20:w=100:h=50. The first filter opens the quote and later ones join with a
          // comma, so the chain stays one argument until the quote is closed after the loop.
          one.Format(i == 0 ? u" \"delogo=x=%d:y=%d:w=%d:h=%d" : u",delogo=x=%d:y=%d:w=%d:h=%d",
                     r.left, r.top, r.right - r.left, r.bottom - r.top);
          filter += one;
        }
        args += filter + u"\"" + u" " + D;
        break;
      }
      case FFMPEG_TASK_WEBM_COMBINE: {
        if (task_.maskPath.IsEmpty()) break;
        CString filter;
        // The mask is input 0 and the source input 1, so the order of the two -i options below
        // must match these labels. Black in the mask becomes transparent, and that alpha is merged
        // into the source picture. The graph has no spaces and so passes unquoted as one argument.
        // The question mark in 1:a? lets a source without sound through.
        filter.Format(
            u" -filter_complex "
            u"[0:v]colorkey=0x000000:0.9:0.01,format=rgba[mask],[mask]alphaextract[alpha];[1:v]["
            u"alpha]alphamerge -strict -2 -auto-alt-ref 0 -pix_fmt yuva420p -b:v %lld -crf 16 "
            u"-map 1:a? -c:a opus -c:v libvpx -threads 4",
            static_cast<long long>(GetVideoBitRate(task_.sources[0])));
        args = u"-y -i " + PathArgument(task_.maskPath) + u" -i " + S + filter + u" " + D;
        break;
      }
      case FFMPEG_TASK_TO_MP4:
        args = u"-i " + S + u" -y -vcodec h264 -preset veryfast " + D;
        break;
      default:
        break;
    }
  }
  if (args.IsEmpty()) return CString();
  return Quoted(ChildPath(ffmpeg)) + u" " + args;
}

std::string FFmpegProxy::ExecuteCmd(const CString& command) {
  if (command.IsEmpty()) return std::string();
  const CString work = GetCacheFilePath(CString(), CString());
  if (GetFileAttributesW(work.GetString()) == INVALID_FILE_ATTRIBUTES)
    SHCreateDirectory(nullptr, work.GetString());
  CXLOG(2, u"FFmpegProxy::ExecuteCmd: %s", command.GetString());

  PipedProcessHooks hooks;
  hooks.started = [this](HANDLE process) {
    CXLOG(2, u"FFmpegProxy::ExecuteCmd OpenProcess Ok");
    EnterCriticalSection(lock_);
    // Published under the lock so that StopFFmpegTask can reach the program. Nothing here sets
    // stopped_ back, so a stop during a combine task also ends the runs that follow it.
    process_ = process;
    // A stop that came while the program started ends it at once.
    if (stopped_) TerminateProcess(process, 0);
    LeaveCriticalSection(lock_);
  };
  hooks.chunk = [this](const char* chunk) {
    if (task_.progressCallback) task_.progressCallback(task_.taskId, chunk);
  };
  hooks.ended = [this] {
    EnterCriticalSection(lock_);
    // Cleared under the lock, so a later stop finds no program to end.
    process_ = nullptr;
    LeaveCriticalSection(lock_);
  };
  DWORD code = exitCode_;
  std::string output = RunPipedProcess(command, hooks, &code);
  exitCode_ = code;
  CXLOG(2, u"FFmpegProxy::ExecuteCmd finish");
  return output;
}

int FFmpegProxy::GetTaskResult(const std::string& output, const CString& expectedFile,
                               const CString& command) {
  CString message;
  // Success needs exit code 0 and an output file that exists, opens for reading and is not empty.
  // The first check that fails supplies the short message for the log and the event.
  if (exitCode_ != 0) {
    message.Format(u"dwTaskExitCode:%ld", static_cast<long>(exitCode_));
  } else if (!PathFileExistsW(expectedFile.GetString())) {
    message = u"dst file not exist!";
  } else {
    HANDLE f = CreateFileW(expectedFile.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      message.Format(u"INVALID_HANDLE_VALUE: %d", static_cast<int>(GetLastError()));
    } else {
      LARGE_INTEGER size{};
      if (!GetFileSizeEx(f, &size))
        message = u"GetFileSizeEx err";
      else if (size.QuadPart == 0)
        message = u"filesize == 0";
      CloseHandle(f);
    }
  }
  EnterCriticalSection(lock_);
  // A stopped program is terminated with exit code 0 and may leave a partial file, so it can pass
  // the checks above; only this flag tells it from a finished one.
  const int stopped = stopped_;
  LeaveCriticalSection(lock_);
  if (message.IsEmpty() && !stopped) return 1;

  // The listener's error text is the program's whole output, not the short message.
  errorText_ = Utf8ToUnicode(output.c_str());
  if (DebugMode) {
    CString logPath;
    LocalSettings settings;
    LocalSettingManager::GetInstance()->GetSettings(settings);
    logPath.Format(u"%s\\%s_err.log", settings.ExportPath.GetString(),
                   ffmpegproxy::FileStem(task_.sid).GetString());
    std::string text = "TaskCmd:\r\n" + Utf8(command) + "\r\n\r\n" + output;
    // Written under a second name and moved into place only when complete, so a short write leaves
    // an earlier log as it was. Normal attributes let the move replace a read-only log. After a
    // successful move the final delete finds nothing.
    const CString temp = logPath + u".write_cache";
    HANDLE f = CreateFileW(temp.GetString(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      CloseHandle(f);
      if (ok && written == text.size()) {
        SetFileAttributesW(logPath.GetString(), FILE_ATTRIBUTE_NORMAL);
        MoveFileExW(temp.GetString(), logPath.GetString(), MOVEFILE_REPLACE_EXISTING);
      }
      DeleteFileW(temp.GetString());
    }
  }
  if (stopped) message = u"task cancel";
  CStringA type;
  type.Format("%d", task_.type);
  CSendDataToCorvel::GetInstance()->AddEvent(
      u"task_error", {{"id", Utf8(task_.sid)}, {"type", type.GetString()}, {"err", Utf8(message)}});
  CXLOG(4, u"FFmpegProxy::GetTaskResult:%s", message.GetString());
  // The task's final output goes, even when expectedFile is a piece; the combine methods delete
  // their pieces themselves.
  if (!DebugMode) ffmpegproxy::ForceDelete(task_.outputPath);
  return 0;
}

int FFmpegProxy::StopFFmpegTask() {
  EnterCriticalSection(lock_);
  stopped_ = 1;
  // The copy remembers, after the lock is released, whether a program was running. Only then is
  // the output deleted here; for a task between runs, the flag makes the next GetTaskResult fail.
  HANDLE process = process_;
  if (process != nullptr) {
    CXLOG(2, u"%S:id=%d,sid=%s,type=%d,src=%s,dst=%s", "FFmpegProxy::StopFFmpegTask",
          static_cast<int>(task_.taskId), task_.sid.GetString(), task_.type,
          task_.sources.empty() ? u"" : task_.sources[0].GetString(), task_.outputPath.GetString());
    TerminateProcess(process, 0);
  }
  LeaveCriticalSection(lock_);
  if (process != nullptr) ffmpegproxy::ForceDelete(task_.outputPath);
  return 1;
}

BOOL FFmpegProxy::ExecuteAudioCombineTask() {
  CXLOG(2, u"FFmpegProxy::ExecuteAudioCombineTask");
  const CString ffmpeg = FoundFFmpeg();
  if (ffmpeg.IsEmpty()) return FALSE;
  std::vector<CString> temporary;
  BOOL result = FALSE;
  bool cutsOk = true;
  const CString stem = ffmpegproxy::FileStem(task_.sid);
  for (size_t i = 0; i < task_.combineItems.size(); ++i) {
    FFmpegCombineItem& item = task_.combineItems[i];
    const CString base = PieceBase(stem, i);
    if (item.startTime.IsEmpty() && item.endTime.IsEmpty()) {
      // The source is used directly and not added to temporary, which would have it deleted at the
      // end.
      item.piece = item.source;  // no times: the whole source joins
      continue;
    }
    item.piece = base + u".mp3";
    const CString cmd = Quoted(ffmpeg) + u" -i " + PathArgument(item.source) + u" -y -ss " +
                        ValueArgument(item.startTime) + u" -to " + ValueArgument(item.endTime) +
                        u" " + PathArgument(item.piece);
    const std::string out = ExecuteCmd(cmd);
    // Listed before the result is known, so a failed or partial piece is deleted too.
    temporary.push_back(item.piece);
    if (!GetTaskResult(out, item.piece, cmd)) {
      cutsOk = false;
      break;
    }
  }
  if (cutsOk && !task_.combineItems.empty()) {
    CString args = u" -y ";
    for (const FFmpegCombineItem& item : task_.combineItems)
      args += u" -i " + PathArgument(item.piece);
    args += u" -filter_complex";
    args += u" \"";
    // Labels follow the order of the -i options above. Two items give
    // [0:a][1:a]concat=n=2:v=0:a=1[out], and [out] is then mapped to the output file.
    for (size_t i = 0; i < task_.combineItems.size(); ++i) {
      CString in;
      in.Format(u"[%d:a]", static_cast<int>(i));
      args += in;
    }
    CString concat;
    concat.Format(u"concat=n=%d:v=0:a=1[out]\" ", static_cast<int>(task_.combineItems.size()));
    args += concat;
    args += u" -map \"[out]\"  " + PathArgument(task_.outputPath);
    const CString cmd = Quoted(ffmpeg) + args;
    result = GetTaskResult(ExecuteCmd(cmd), task_.outputPath, cmd);
  }
  for (const CString& t : temporary) ffmpegproxy::ForceDelete(t);
  CXLOG(2, u"ExecuteVideoCombineTask ExecuteMediaCombineTask end");
  return result;
}

BOOL FFmpegProxy::ExecuteVideoCombineTask() {
  CXLOG(2, u"FFmpegProxy::ExecuteVideoCombineTask");
  const CString ffmpeg = FoundFFmpeg();
  if (ffmpeg.IsEmpty()) return FALSE;
  std::vector<CString> temporary;
  BOOL result = FALSE;
  bool ok = !task_.combineItems.empty();
  const CString stem = ffmpegproxy::FileStem(task_.sid);
  // Timed items are cut and re-encoded to H.264 first, then every item is repacked as a transport
  // stream, a format whose files can be joined end to end. An item without times is not
  // re-encoded, so its video must already be H.264 for the bitstream filter. The first failure
  // ends the loop and skips the join.
  for (size_t i = 0; ok && i < task_.combineItems.size(); ++i) {
    FFmpegCombineItem& item = task_.combineItems[i];
    const CString base = PieceBase(stem, i);
    if (!item.startTime.IsEmpty() || !item.endTime.IsEmpty()) {
      item.piece = base + u".mp4";
      const CString cut = Quoted(ffmpeg) + u" -i " + PathArgument(item.source) + u" -y -ss " +
                          ValueArgument(item.startTime) + u" -to " + ValueArgument(item.endTime) +
                          u" -vcodec h264 -r 24 " + PathArgument(item.piece);
      const std::string out = ExecuteCmd(cut);
      temporary.push_back(item.piece);
      if (!GetTaskResult(out, item.piece, cut)) {
        CXLOG(4, u"FFMPEG_TASK_CUT failed");
        ok = false;
        break;
      }
    } else {
      item.piece = item.source;  // no times: the whole source joins
    }
    const CString ts = base + u".ts";
    const CString convert = Quoted(ffmpeg) + u" -y -i " + PathArgument(item.piece) +
                            u" -vcodec copy -acodec copy -vbsf h264_mp4toannexb " +
                            PathArgument(ts);
    const std::string out = ExecuteCmd(convert);
    temporary.push_back(ts);
    if (!GetTaskResult(out, ts, convert)) {
      CXLOG(4, u"Convert TS failed");
      ok = false;
      break;
    }
    // From here on the item stands for its stream file, which the join below reads.
    item.piece = ts;
  }
  if (ok) {
    // The paths form one input, such as concat:C:\w\a_0.ts|C:\w\a_1.ts, so the list is quoted as a
    // whole and its parts are not. The join copies both streams; aac_adtstoasc changes the AAC
    // framing of transport streams to the kind MP4 needs.
    CString list = u"concat:";
    for (size_t i = 0; i < task_.combineItems.size(); ++i) {
      if (i) list += u"|";
      list += ChildPath(task_.combineItems[i].piece);
    }
    const CString cmd = Quoted(ffmpeg) + u" -y " + u" -i " + Quoted(list) +
                        u" -acodec copy -vcodec copy -absf aac_adtstoasc " +
                        PathArgument(task_.outputPath);
    result = GetTaskResult(ExecuteCmd(cmd), task_.outputPath, cmd);
  }
  for (const CString& t : temporary) ffmpegproxy::ForceDelete(t);
  CXLOG(2, u"ExecuteMediaCombineTask end");
  return result;
}

BOOL FFmpegProxy::TestHwEncoder(const CString& encoder) {
  const CString picture = Cutils::GetAppPath(u"themes\\blackbackground.png");
  LocalSettings s;
  LocalSettingManager::GetInstance()->GetSettings(s);
  CString cmd = Quoted(FFmpegPath()) + u" -y -t 30 -i " + PathArgument(picture) +
                u" -map 0:0 -c:v " + ValueArgument(encoder) + u" ";
  cmd += encoder == u"h264_qsv" ? u" -b: 800000 -s 1920x1080 -report -look_ahead 0 -loglevel debug "
                                : u" -b: 800000 -s 1920x1080 -report -loglevel debug ";
  cmd += PathArgument(s.CachePath + u"test.mkv");
  const std::string out = ExecuteCmd(cmd);
  // The encoder counts as working when the log reports the one picture as encoded; neither the
  // exit code nor the test file is looked at. The debug log level makes ffmpeg print that line.
  return !out.empty() && out.find("1 frames encoded") != std::string::npos;
}

std::string FFmpegProxy::ProbeMedia(const CString& file) {
  const CString ffprobe = FFprobePath();
  if (!ProgramExists(ffprobe) || !FileExists(file)) return std::string();
  // Quiet mode keeps ffprobe's log lines out of the JSON. The probe goes through ExecuteCmd like
  // any other run: a stop can end it, its output reaches the progress callback and it overwrites
  // exitCode_, so it must not come between a run and its GetTaskResult.
  const CString cmd = Quoted(ffprobe) +
                      u" -print_format json -v quiet -show_format -show_streams " +
                      PathArgument(file);
  return ffmpegproxy::CutFilenameMember(ExecuteCmd(cmd));
}

uint32_t FFmpegProxy::GetVideoBitRate(const CString& file) {
  return ffmpegproxy::VideoBitRateOf(ProbeMedia(file));
}
