// The media cache for network sources of a project.
#pragma once

#include <string>

class TyxProjectJson;

// The local file to use for `source`: the source itself when it is no "http://" or
// "https://" address, else its cache file when present or (for PNG pictures)
// downloaded; on any failure the source unchanged.
std::string networkStreamToCached(TyxProjectJson& project, const std::string& source);

// The cache file name of a network source: one path component of bounded length.
std::string cacheFileName(const std::string& source);

// The part of `path` after its last '\', else after its last '/', else all of it.
std::string fileNameOf(const std::string& path);

// Log callback of the project's HTTP client: the message goes to standard output
// and to the log.
void httpClientLogSink(const std::string& message);
