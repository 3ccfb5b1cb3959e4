// The engine's command line: the options, their echo lines, the default
// cache and dump folders and the version text for the crash handler.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The engine's banner; the crash handler's version text derives from it.
constexpr const char kTyxBanner[] = "tyx v1.0.5 2024-04-03 16:48:50 (1c144101 Release Windows)";

// Address used for the remote service when "-gRpcIp" is absent.
constexpr const char kDefaultRpcAddress[] = "127.0.0.1";
constexpr int32_t kDefaultRpcPort = 50051;

// What main keeps from the command line; texts are UTF-8 once read.
struct TyxOptions {
  std::string jsonPath;
  std::string testInputPath;
  std::string outputPath;
  std::string logPath;
  std::string dumpPath;
  std::string cachePath;
  int32_t gpuId = -1;
  std::string rpcAddress = kDefaultRpcAddress;
  int32_t rpcPort = 0;
  int32_t logLevel = 4;
  std::string videoCodec;
  bool testApi = false;  // "-testApi" was read; reading stopped there
  int32_t testApiIndex = 0;
};

// Reads the words after the program name, writes one echo line per option
// to `echo`, converts GBK values of the path and codec options to UTF-8.
// Stops at "-testApi". An option without a value word is reported on
// `errors` and ignored. Defaults are not applied here.
TyxOptions parseCommandLine(int argc, const char* const* argv, FILE* echo, FILE* errors);

// The value as strtol reads it in base 10 (0 without digits), clamped to 32 bits.
int32_t parseOptionNumber(const char* text);

// The working directory, or the empty text when it cannot be read into 260 bytes.
std::string workingDirectory();

// The default cache folder: working directory, '/', "MediaCache"
// ("MediaCache" alone when the working directory is unknown).
std::string defaultCacheDir(const std::string& workingDir);

// The dump folder beside the cache folder: "<parent of cache>/Dump".
std::string deriveDumpDir(const std::string& cacheDir, const std::string& workingDir);

// Fills the empty cache and dump folders and the port (below 1: 50051).
void applyDefaults(TyxOptions& options, const std::string& workingDir);

// "1.0.5_1c144101" from the banner: "v" words, then "_" and "(" words.
std::string versionFromBanner(const std::string& banner);
