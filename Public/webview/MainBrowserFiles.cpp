// The file, folder and system commands of the page view. Every path and name
// a page sends is outside input: a path must be absolute, free of ".."
// parts and NULs and fit the platform's path buffers; a name that goes into a
// folder the command picks must be a plain name. Anything else is refused
// with the command's failure answer before a file is touched.
#include "MainBrowser.h"

#include <vector>

#include "Base64.h"
#include "CleanTask.h"
#include "Cutils.h"
#include "FileHelpers.h"
#include "JsonHelper.h"
#include "LocalSettingManager.h"
#include "PageCommandChecks.h"
#include "TextConvert.h"

namespace {

using pagecmd::Utf8;

enum class Input { kEmpty, kBad, kGood };

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A text member as JsonHelper reads it; a string holding a NUL is refused,
// since the wide text would end there and name something else.
Input ReadMember(const Json::Value& params, const char* name, CString& out) {
  out.Empty();
  if (!params.isObject() || !params.isMember(name)) return Input::kEmpty;
  const Json::Value& value = params[name];
  if (value.isString() && value.asString().find('\0') != std::string::npos) return Input::kBad;
  if (!JsonHelper::GetString(value, out)) return Input::kEmpty;
  return out.IsEmpty() ? Input::kEmpty : Input::kGood;
}

bool HasParentPart(const CString& path) {
  const int n = path.GetLength();
  for (int start = 0; start <= n;) {
    int end = start;
    while (end < n && !IsSeparator(path[end])) ++end;
    if (end - start == 2 && path[start] == u'.' && path[start + 1] == u'.') return true;
    start = end + 1;
  }
  return false;
}

bool IsAbsolute(const CString& path) { return path.GetLength() > 0 && IsSeparator(path[0]); }

// A path the page names: absolute (or relative when allowed), no "..", and
// short enough for a MAX_PATH buffer.
Input ReadPath(const Json::Value& params, const char* name, bool allowRelative, CString& out) {
  const Input in = ReadMember(params, name, out);
  if (in != Input::kGood) return in;
  if (out.GetLength() >= MAX_PATH || HasParentPart(out) || (!allowRelative && !IsAbsolute(out)))
    return Input::kBad;
  return Input::kGood;
}

// A file name for a folder the command chose: one component, not "." or
// "..", not starting with '-' (it must never read as an option).
bool IsPlainName(const CString& name) {
  if (name.IsEmpty() || name.GetLength() >= MAX_PATH || name == u"." || name == u".." ||
      name[0] == u'-')
    return false;
  for (int i = 0; i < name.GetLength(); ++i)
    if (IsSeparator(name[i])) return false;
  return true;
}

bool Exists(const CString& path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const CString& path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFolder(const CString& folder) {
  if (!folder.IsEmpty() && !IsFolder(folder)) SHCreateDirectoryExW(nullptr, folder, nullptr);
}

// The file name part: after the last separator.
CString FileNamePart(const CString& path) {
  int cut = path.GetLength() - 1;
  while (cut >= 0 && !IsSeparator(path[cut])) --cut;
  return path.Mid(cut + 1);
}

// Writes the bytes whole to target + ".write_cache", then moves that over the
// target. A short write leaves the target as it was.
bool WriteThroughCache(const CString& target, const std::vector<unsigned char>& bytes) {
  const CString temp = target + u".write_cache";
  // A stale temporary file (or a link of that name) is never written through.
  DeleteFileW(temp);
  HANDLE file =
      CreateFileW(temp, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                               nullptr);
  CloseHandle(file);
  if (!wrote || written != bytes.size()) return false;
  if (Exists(target)) SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
  const BOOL moved = MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING);
  if (PathFileExistsW(temp)) DeleteFileW(temp);
  return moved != FALSE;
}

bool IsTextOrNumber(const Json::Value& value) {
  return value.isString() || (value.isNumeric() && !value.isBool());
}

}  // namespace

void MainBrowser::SaveAsFile(const Json::Value& params) {
  CString src, dst;
  int code = 1;
  const Input s = ReadPath(params, "src", false, src);
  const Input d = ReadMember(params, "dst", dst);
  if (s == Input::kGood && d == Input::kGood && IsPlainName(dst) && PathFileExistsW(src) &&
      !IsFolder(src)) {
    const CString folder = Cutils::GetDownloadsFolder();
    char16_t target[MAX_PATH] = {};
    if (!folder.IsEmpty() && PathYetAnotherMakeUniqueName(target, folder, dst, nullptr) &&
        CopyFileW(src, target, FALSE)) {
      code = 0;
      Cutils::OpenFolderAndSelectFile(CString(target));
    }
  }
  Answer(params, code);
}

void MainBrowser::SaveFile(const Json::Value& params) {
  Json::Value answer(Json::objectValue);
  answer["code"] = 1;
  answer["path"] = "";
  bool openPath = false, needRename = true;
  if (params.isObject()) {
    JsonHelper::GetBool(params["openpath"], openPath);
    JsonHelper::GetBool(params["needrename"], needRename);
  }
  CString path, content;
  const bool present = params.isObject() && IsTextOrNumber(params["path"]) &&
                       IsTextOrNumber(params["content"]);
  if (!present || ReadPath(params, "path", false, path) != Input::kGood ||
      FileNamePart(path).IsEmpty()) {
    ResponseToWeb(params, answer);
    return;
  }
  JsonHelper::GetString(params["content"], content);
  const CString folder = GetParentFolder(path);
  if (folder.IsEmpty()) {
    ResponseToWeb(params, answer);
    return;
  }
  MakeFolder(folder);
  const std::string text = Utf8(content);
  const std::vector<unsigned char> bytes = Base64Decode(text);
  const CString target = needRename ? NoRepeatFilename(path) : path;
  if (target.IsEmpty() || target.GetLength() >= MAX_PATH) {
    ResponseToWeb(params, answer);
    return;
  }
  // Nothing to write is not a failure; bytes that could not be decoded, or
  // a write that did not land, are.
  bool ok = text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!bytes.empty()) ok = WriteThroughCache(target, bytes);
  if (openPath) Cutils::OpenFolderAndSelectFile(target);
  answer["code"] = ok ? 0 : 1;
  answer["path"] = Utf8(target);
  ResponseToWeb(params, answer);
}

void MainBrowser::DeleteLocalFile(const Json::Value& params) {
  CString file;
  Json::Value answer(Json::objectValue);
  int code = 1;
  const Input in = ReadPath(params, "file", false, file);
  if (in == Input::kGood && Exists(file) && !IsFolder(file)) code = ForceDeleteFile(file, false) ? 0 : 1;
  if (params.isObject()) JsonHelper::GetString(params["file"], file);
  answer["code"] = code;
  answer["path"] = Utf8(file);
  ResponseToWeb(params, answer);
}

void MainBrowser::DeleteLocalPath(const Json::Value& params) {
  CString path;
  Json::Value answer(Json::objectValue);
  int code = 0;
  const Input in = ReadPath(params, "path", false, path);
  if (in == Input::kBad) {
    code = 1;
  } else if (in == Input::kGood && Exists(path)) {
    if (IsFolder(path)) {
      // A link to a folder goes as a link: what it points to is not the
      // page's to empty. A real folder refuses this and is deleted whole.
      if (!DeleteFileW(path)) code = DeleteDirectory(path) ? 0 : 1;
    } else {
      code = ForceDeleteFile(path, false) ? 0 : 1;
    }
  }
  if (params.isObject()) JsonHelper::GetString(params["path"], path);
  answer["code"] = code;
  answer["path"] = Utf8(path);
  ResponseToWeb(params, answer);
}

void MainBrowser::PathExist(const Json::Value& params) {
  CString path;
  Json::Value answer(Json::objectValue);
  const Input in = ReadPath(params, "path", true, path);
  if (in == Input::kBad) {
    answer["code"] = 1;
    answer["exist"] = 0;
    ResponseToWeb(params, answer);
    return;
  }
  const LocalSettings settings = LocalSettingManager::GetInstance()->GetSettings();
  const CString resolved = IsAbsolute(path) ? path : settings.DraftPath + u"\\" + path;
  const bool exists = Exists(resolved);
  answer["code"] = 0;
  answer["exist"] = exists ? 1 : 0;
  if (exists && !IsFolder(resolved))
    JsonHelper::SetUInt64String(Cutils::GetFileSize(resolved), answer["filesize"]);
  ResponseToWeb(params, answer);
}

void MainBrowser::SelectDirectory(const Json::Value& params) {
  CString start;
  Json::Value answer(Json::objectValue);
  // A start folder that is no plain absolute path opens no picker.
  if (ReadPath(params, "path", false, start) == Input::kBad) {
    answer["code"] = 1;
    answer["path"] = "";
    ResponseToWeb(params, answer);
    return;
  }
  answer["code"] = 0;
  answer["path"] = Utf8(Cutils::SelectDirectory(m_hWnd, start));
  ResponseToWeb(params, answer);
}

void MainBrowser::GetBaseConfig(const Json::Value& params) {
  const LocalSettings settings = LocalSettingManager::GetInstance()->GetSettings();
  Json::Value answer(Json::objectValue);
  answer["code"] = 0;
  answer["cache"] = Utf8(settings.CachePath);
  answer["project"] = Utf8(settings.DraftPath);
  if (!settings.ExportPath.IsEmpty()) {
    CString exportPath = settings.ExportPath;
    if (exportPath[exportPath.GetLength() - 1] != u'\\') exportPath += u"\\";
    answer["export"] = Utf8(exportPath);
  }
  answer["supporthwaccel"] = settings.CanHwAccel;
  answer["hwaccelexport"] = settings.GpuExport;
  MakeFolder(settings.CachePath);
  MakeFolder(settings.DraftPath);
  MakeFolder(settings.ExportPath);
  ResponseToWeb(params, answer);
}

void MainBrowser::GetSystemFonts(const Json::Value& params) {
  FontList fonts;
  LOGFONTW font{};
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_OUTLINE_PRECIS;
  font.lfPitchAndFamily = DEFAULT_PITCH;
  HDC dc = CreateCompatibleDC(nullptr);
  EnumFontFamiliesExW(dc, &font, &EnumFontFamilyProc, reinterpret_cast<LPARAM>(&fonts), 0);
  if (dc) DeleteDC(dc);
  Json::Value answer(Json::objectValue);
  answer["code"] = 0;
  Json::Value& list = answer["fontlist"] = Json::Value(Json::arrayValue);
  for (const auto& entry : fonts) list.append(Utf8(entry.second.faceName));
  ResponseToWeb(params, answer);
}

CString MainBrowser::LogArchivePath() { return Cutils::GetLogsFolder() + u"Selvane.zip"; }

void MainBrowser::ZipLogs(const Json::Value& params) {
  const CString archive = LogArchivePath();
  // Releasing a task stops its thread first (at once when it has ended).
  std::shared_ptr<CLogsTask> task(new CLogsTask, [](CLogsTask* t) {
    t->Stop();
    delete t;
  });
  m_logsTask = task;
  m_logs = task.get();
  m_logs->notifyWindow = m_hWnd;
  m_logs->RunNow();
  Json::Value answer(Json::objectValue);
  answer["code"] = 0;
  answer["path"] = Utf8(archive);
  ResponseToWeb(params, answer);
}

LRESULT MainBrowser::OnZipLogsFinish(UINT, WPARAM, LPARAM, BOOL& handled) {
  Json::Value payload(Json::objectValue);
  payload["path"] = Utf8(LogArchivePath());
  FireWebEvent(u"zipLogsFinish", payload);
  handled = TRUE;
  return 0;
}
