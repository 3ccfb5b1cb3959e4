// The media description library, loaded at run time from "MediaInfo.dll"
// beside the program and called through its exported C functions, resolved
// by name. Texts cross the library's boundary in its own wide form; this
// module converts them.
#pragma once

#include <cstddef>
#include <string>

#include "win32.h"

// Stream kinds and info kinds of the library's get and count operations.
enum MediaInfoStreamKind {
  MediaInfo_Stream_General = 0,
  MediaInfo_Stream_Video = 1,
  MediaInfo_Stream_Audio = 2,
  MediaInfo_Stream_Text = 3,
  MediaInfo_Stream_Other = 4,
  MediaInfo_Stream_Image = 5,
  MediaInfo_Stream_Menu = 6,
};
enum MediaInfoInfoKind { MediaInfo_Info_Name = 0, MediaInfo_Info_Text = 1 };

// The text every get answers when the library could not be loaded.
constexpr const char* kMediaInfoLoadError = "Unable to load MediaInfo.dll";

class MediaInfoLoader {
 public:
  // Load: 1 when the library is loaded (every call after the first adds a
  // use), -1 when "MediaInfo.dll" or one of its exports is missing (the
  // library is then freed and the next call tries again).
  static int Load();
  // LoadFrom: Load with another path to the library; for callers that keep it elsewhere.
  static int LoadFrom(const CString& path);
};

// One description object of the library. Every call answers as the library
// does, or with the load-error text and counts of 0 when it is not loaded.
class MediaInfoHandle {
 public:
  // Loads the library when needed and makes the object.
  MediaInfoHandle();
  // Deletes the object.
  ~MediaInfoHandle();
  MediaInfoHandle(const MediaInfoHandle&) = delete;
  MediaInfoHandle& operator=(const MediaInfoHandle&) = delete;

  // Open: the library's answer (non-zero when it read the file).
  size_t Open(const CString& path);
  void Close();
  // Get: the parameter (searched by name) of the stream as text, in UTF-8.
  std::string Get(MediaInfoStreamKind kind, size_t stream, const char16_t* parameter);
  // Count: the number of streams of the kind.
  size_t Count(MediaInfoStreamKind kind);

 private:
  void* object_ = nullptr;
};
