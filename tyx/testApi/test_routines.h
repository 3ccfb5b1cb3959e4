// The "-testApi" routines: audio extraction, picture decoding and thumbnail
// requests on fixed files of the working folder, printing what the callbacks
// receive on standard error. Each ends when its task reports its end.
#pragma once

#include <cstdint>
#include <cstdio>

// Fixed files, relative to the working folder.
constexpr const char kTestMediaFile[] = "tyx_test_media.mp4";
constexpr const char kTestAudioOutFile[] = "tyx_test_audio.wav";
constexpr const char kTestPictureFile[] = "tyx_test_picture.png";

// Extracts 0..9000 ms of the media file's audio into the audio file. Returns 0.
int testAudioExtract();
// Decodes the picture file with the library's image decoder. Returns 0.
int testThumbnailDecode();
// Requests thumbnails of the media file twice, freeing the cache after each. Returns 0.
int testThumbnailTask();

// printf-style text to `stream`.
void printToStream(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The routines' callbacks: one line each on standard error.
void printAudioSize(const uint8_t* bytes, int32_t length);
void printAudioStatus(int32_t code);
void printAudioProgress(int32_t percent);
void printThumbnailSize(int32_t request, int32_t index, const uint8_t* bytes, int32_t length,
                        int32_t width, int32_t height, int32_t time);
void printThumbnailStatus(int32_t request, int32_t status);
