// The project kinds that are not exported through a timeline ("audio" and
// "mask"): their ffmpeg commands are composed and logged, nothing is run.
// The export driver calls these from its prepare step.
#pragma once

#include <string>

class TyxProjectJson;
struct TyxClipItem;

// " -ss <start s> -to <end s> -i <path>" for an audio item; start is its
// sourceIn (0 when negative), end its sourceOut, both "%f" seconds.
std::string audioInputFragment(const TyxClipItem& item);

// "audio": logs one merge command over the usable audio items (a path, media
// facts, sourceOut not negative). Returns false: the kind ends without export.
bool prepareAudioWithoutTimeline(const TyxProjectJson& project, const std::string& outputPath);

// "mask": logs one alpha-merge command per clip with the first pip that has a
// path as the mask. False when a clip's media facts cannot be had (later
// clips are not looked at) or when no mask source exists; else true.
bool prepareMaskWithoutTimeline(const TyxProjectJson& project, const std::string& outputPath);

// Fits every clip and pip to the shortest media length and sets the output
// size (twice the last pip's width, its height), frame rate and bit rate
// from the media. False when a media file gives no facts.
bool prepareMaskLayoutWithoutTimeline(TyxProjectJson& project);
