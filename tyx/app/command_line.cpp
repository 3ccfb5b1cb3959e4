/*
 * Turns the argument words into a TyxOptions and derives the folders, port and version text the
 * run needs. parseCommandLine records only what was given and leaves an absent folder empty and an
 * absent port at 0; applyDefaults, called after it, takes those values as the sign to fill in a
 * default. Each function works on its arguments alone, apart from workingDirectory, which asks the
 * system.
 */
#include "app/command_line.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "utils/string_utils.h"

namespace {

constexpr size_t kMaxWorkingDir = 260;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A path or codec value: GBK bytes become UTF-8, anything else stays.
std::string convertedValue(const char* value) {
  const int32_t length = static_cast<int32_t>(std::strlen(value));
  if (detectTextEncoding(value, length) == 0) return ansiToUtf8(value);
  return value;
}

}  // namespace

int32_t parseOptionNumber(const char* text) {
  // strtol stops at the first character that is not part of the number, so "12ab" gives 12. On
  // overflow it returns the limits of long, so the checks below also clamp numbers too long for a
  // 64-bit long.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

TyxOptions parseCommandLine(int argc, const char* const* argv, FILE* echo, FILE* errors) {
  TyxOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    static const char* const kNames[] = {
        "-json", "-test_input", "-output",   "-log_path", "-dumpPath", "-cache", "-gpuId",
        "-zId",  "-gRpcIp",     "-gRpcPort", "-log",      "-testApi",  "-vcodec"};
    bool known = false;
    for (const char* name : kNames) known = known || word == name;
    // An unknown word is skipped alone, not with the word after it: in "-foo -gpuId 2" the GPU
    // number is still read.
    if (!known) continue;
    if (i + 1 >= argc) {
      std::fprintf(errors, "missing value for option:%s\n", word.c_str());
      break;
    }
    // The next word is taken as the value whatever it looks like, so "-json -output x" makes
    // "-output" the project path and then skips x as unknown.
    const char* value = argv[++i];
    if (word == "-json") {
      options.jsonPath = convertedValue(value);
      std::fprintf(echo, "jsonPath:%s\n", options.jsonPath.c_str());
    } else if (word == "-test_input") {
      options.testInputPath = value;
      std::fprintf(echo, "testInputPath:%s\n", options.testInputPath.c_str());
    } else if (word == "-output") {
      options.outputPath = convertedValue(value);
      std::fprintf(echo, "outPath:%s\n", options.outputPath.c_str());
    } else if (word == "-log_path") {
      options.logPath = value;
      std::fprintf(echo, "logPath:%s\n", options.logPath.c_str());
    } else if (word == "-dumpPath") {
      options.dumpPath = convertedValue(value);
      std::fprintf(echo, "dumpPath:%s\n", options.dumpPath.c_str());
    } else if (word == "-cache") {
      options.cachePath = convertedValue(value);
      std::fprintf(echo, "cachePath:%s\n", options.cachePath.c_str());
    } else if (word == "-gpuId") {
      options.gpuId = parseOptionNumber(value);
      std::fprintf(echo, "gpuId:%d\n", options.gpuId);
    } else if (word == "-zId") {
      // The number is echoed but not stored; reading it here still consumes the value word.
      std::fprintf(echo, "zId:%d\n", parseOptionNumber(value));
    } else if (word == "-gRpcIp") {
      options.rpcAddress = value;
      std::fprintf(echo, "gRpcIp:%s\n", options.rpcAddress.c_str());
    } else if (word == "-gRpcPort") {
      options.rpcPort = parseOptionNumber(value);
      std::fprintf(echo, "gRpcPort:%d\n", options.rpcPort);
    } else if (word == "-log") {
      options.logLevel = parseOptionNumber(value);
      std::fprintf(echo, "logLevel:%d\n", options.logLevel);
    } else if (word == "-testApi") {
      options.testApi = true;
      options.testApiIndex = parseOptionNumber(value);
      std::fprintf(echo, "apiIndex:%d\n", options.testApiIndex);
      // Words after the test number are not looked at, since runTyx goes straight to the test
      // routine.
      break;
    } else {
      // Only "-vcodec" gets here, because kNames has let no other unhandled name through. A name
      // added to that table needs its own branch above, or its value would land in the codec.
      options.videoCodec = convertedValue(value);
      std::fprintf(echo, "Video codec:%s\n", options.videoCodec.c_str());
    }
  }
  return options;
}

std::string workingDirectory() {
  char buffer[kMaxWorkingDir];
  // The 260 bytes include the terminating null, so a path of up to 259 bytes fits; for a longer
  // one getcwd fails and the caller gets the empty text.
  if (::getcwd(buffer, sizeof(buffer)) == nullptr) return std::string();
  return buffer;
}

std::string defaultCacheDir(const std::string& workingDir) {
  if (workingDir.empty()) return "MediaCache";
  return workingDir + "/MediaCache";
}

std::string deriveDumpDir(const std::string& cacheDir, const std::string& workingDir) {
  // Trailing separators go first; otherwise the search for the parent would stop at once and put
  // the dump folder inside the cache folder. "/data/MediaCache/" becomes "/data/MediaCache", is
  // cut back to "/data/" and gives "/data/Dump".
  std::string dir = cacheDir;
  while (!dir.empty() && isSeparator(dir.back())) dir.pop_back();
  if (dir.empty()) {
    // Separators only: the dump folder goes under the working directory.
    return (workingDir.empty() ? std::string() : workingDir + "/") + "/Dump";
  }
  while (dir.size() > 1 && !isSeparator(dir.back())) dir.pop_back();
  return dir + "Dump";
}

void applyDefaults(TyxOptions& options, const std::string& workingDir) {
  // The cache folder must be settled before the next line derives the dump folder from it. With
  // working directory "/work" and neither folder given, the results are "/work/MediaCache" and
  // "/work/Dump".
  if (options.cachePath.empty()) options.cachePath = defaultCacheDir(workingDir);
  if (options.dumpPath.empty()) options.dumpPath = deriveDumpDir(options.cachePath, workingDir);
  if (options.rpcPort < 1) options.rpcPort = kDefaultRpcPort;
}

std::string versionFromBanner(const std::string& banner) {
  std::string version;
  size_t start = 0;
  // The bound is inclusive so that an empty last word, after a trailing space or in an empty
  // banner, is still a valid substr. After the last word, start is size + 1 and the loop ends.
  while (start <= banner.size()) {
    size_t end = banner.find(' ', start);
    if (end == std::string::npos) end = banner.size();
    const std::string word = banner.substr(start, end - start);
    // In kTyxBanner "v1.0.5" adds "1.0.5" and "(1c144101" adds "_1c144101"; the other words start
    // with neither character and are dropped. A lone "v" or "(" is too short to count.
    if (word.size() > 1 && word[0] == 'v') {
      version += word.substr(1);
    } else if (word.size() > 1 && word[0] == '(') {
      if (!version.empty()) version += "_";
      version += word.substr(1);
    }
    start = end + 1;
  }
  return version;
}
