// The open-file dialog and the folder picker of the shell utilities.
#include "Cutils.h"
#include "CxLogger.h"

namespace {

// The dialog's result buffer, in UTF-16 units.
constexpr DWORD kResultUnits = 26000;

// The dialog's filter text: pieces separated by NULs, ended by two NULs.
std::u16string FilterText(const std::vector<FileFilterEntry>& filters) {
  // Enabled entries "*.a" (named A) and "*.b" (unnamed) give all = "*.a;*.b;". An unnamed entry
  // thus counts in the combined first row but gets no row of its own below.
  std::u16string all;
  for (const FileFilterEntry& f : filters)
    if (f.enabled) all += std::u16string(f.patterns.GetString()) + u";";
  std::u16string text = u"所有支持的文件";
  // The NULs are pushed one by one because appending a literal would stop at its first NUL.
  text.push_back(u'\0');
  text += all;
  text.push_back(u'\0');
  for (const FileFilterEntry& f : filters) {
    if (!f.enabled || f.name.IsEmpty()) continue;
    text += f.name.GetString();
    text.push_back(u'\0');
    text += f.patterns.GetString();
    text.push_back(u'\0');
  }
  // The last pattern already ended with a NUL; this one makes the pair that ends the list.
  text.push_back(u'\0');
  return text;
}

}  // namespace

std::vector<CString> Cutils::SelectLocalFile(const std::vector<FileFilterEntry>& filters,
                                             HWND owner, bool multiple) {
  // Must outlive the GetOpenFileNameW call, since ofn holds just a pointer into it.
  const std::u16string filter = FilterText(filters);
  std::vector<char16_t> buffer(kResultUnits, u'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  // The index counts from 1, so this preselects the combined row.
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = kResultUnits;
  // OFN_EXPLORER makes a multiple selection come back separated by NULs, which the loop below
  // relies on.
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (multiple) ofn.Flags |= OFN_ALLOWMULTISELECT;
  std::vector<CString> paths;
  // Cancelling and failing look the same to the caller: an empty list.
  if (!GetOpenFileNameW(&ofn)) return paths;
  // Two forced NULs keep the walk inside the buffer. The first text can then be at most 25998
  // units long, so next lands on index 25999 at the furthest, which is NUL.
  buffer.back() = u'\0';
  buffer[kResultUnits - 2] = u'\0';
  // One full path, or the folder followed by the names.
  const CString first(buffer.data());
  const char16_t* next = buffer.data() + first.GetLength() + 1;
  if (*next == u'\0') {
    paths.push_back(first);
  } else {
    // "/d", "a.txt", "b.txt" become "/d/a.txt" and "/d/b.txt"; the empty text after the last name
    // ends the loop.
    while (*next != u'\0') {
      const CString name(next);
      // Paths built here use '/'.
      paths.push_back(first + (first.Right(1) == u"/" ? u"" : u"/") + name);
      next += name.GetLength() + 1;
    }
  }
  CString joined;
  for (size_t i = 0; i < paths.size(); ++i) joined += (i ? u"," : u"") + paths[i];
  CXLOG(1, u"SelectFiles:%s", joined.GetString());
  return paths;
}

CString Cutils::SelectDirectory(HWND owner, const CString& startFolder) {
  IFileOpenDialog* dialog = nullptr;
  // COM must already be initialized on the calling thread.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog))) ||
      dialog == nullptr)
    return CString();
  CString chosen;
  bool ok = true;
  if (!startFolder.IsEmpty()) {
    IShellItem* folder = nullptr;
    if (FAILED(SHCreateItemFromParsingName(startFolder, nullptr, IID_IShellItem,
                                           reinterpret_cast<void**>(&folder))) ||
        folder == nullptr) {
      // A start folder that cannot be resolved cancels the whole request; the dialog is not shown
      // at some other place instead.
      ok = false;
    } else {
      dialog->SetFolder(folder);
      folder->Release();
    }
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // The existing options are read first so that the two flags add to them. Show reports a cancel
  // as a failure, which leaves chosen empty.
  if (ok && SUCCEEDED(dialog->GetOptions(&options)) &&
      SUCCEEDED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM)) &&
      SUCCEEDED(dialog->Show(owner))) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->GetResult(&item)) && item) {
      LPWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
        chosen = path;
        // GetDisplayName hands over a string from the COM task allocator, so it is freed here once
        // copied.
        CoTaskMemFree(path);
      }
      item->Release();
    }
  }
  dialog->Release();
  return chosen;
}
