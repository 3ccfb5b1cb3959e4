// The media cache for network sources of a project.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class TyxProjectJson;

// The one time budget that every network fetch of a project load shares
// (300 s, or TYX_LOAD_NETWORK_BUDGET seconds when set; 0 fetches nothing).
class NetworkBudget {
 public:
  // Starts the budget; called when a load begins (else at the first take).
  void start();
  // Seconds left for a fetch of `address`, which it logs (the address
  // without query or credentials); 0 when the budget is spent, with a line
  // saying the address is not fetched.
  int32_t take(const std::string& address);

 private:
  std::chrono::steady_clock::time_point m_deadline;
  bool m_started = false;
};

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
