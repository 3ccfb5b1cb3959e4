// Shared helpers of the project reader tests: JSON parsing, log capture and
// temporary folders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "helper/tyx_logger.h"
#include "tyxProjectjson/json_value.h"

// Sets the engine log up once (level 1, standard error only).
inline void ensureTestLogger() {
  static bool done = false;
  if (!done) {
    initLogger(1, nullptr);
    done = true;
  }
}

// The parsed text; a parse failure fails the calling test, naming the text
// and the parser's errors.
inline Json::Value parseJson(const std::string& text) {
  Json::Value v;
  std::string errors;
  EXPECT_TRUE(parseJsonText(text, v, errors)) << text << errors;
  return v;
}

// Captures what the engine logs while it lives.
class LogCapture {
 public:
  LogCapture() {
    ensureTestLogger();
    testing::internal::CaptureStderr();
  }
  // Ends the capture and returns the text.
  std::string text() {
    if (!m_done) {
      m_text = testing::internal::GetCapturedStderr();
      m_done = true;
    }
    return m_text;
  }
  ~LogCapture() { text(); }

 private:
  bool m_done = false;
  std::string m_text;
};

// A fresh folder under /tmp, removed with its content.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tyx_project_XXXXXX";
    m_path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }
  // Writes `content` to `name` inside the folder and returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    const std::string file = m_path + "/" + name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::string m_path;
};

inline std::string fixture(const std::string& name) {
  return std::string(TYX_FIXTURES_DIR) + "/project/" + name;
}

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
