// The logging facade of Lumetra: a module word, a level, the source place and
// a wide printf format (Microsoft rules) per call, handed to KLogger.
#pragma once

#include <string>

#include "win32.h"

class CxLogger {
 public:
  virtual ~CxLogger();

  // GetInstance: the facade, made on the first call and never freed. The
  // start-up makes the first call before any other thread runs.
  static CxLogger* GetInstance();

  // Log: formats into 4095 UTF-16 units (longer text is cut) and writes it
  // through KLogger with function and line; level 1 and 2 stay, any other
  // becomes 4. module and sourceFile are not written.
  void Log(const char16_t* module, int level, const char* sourceFile, const char* function,
           int line, const char16_t* format, ...);
  void LogV(const char16_t* module, int level, const char* sourceFile, const char* function,
            int line, const char16_t* format, va_list args);
  // Print: formats the developer trace and discards it; writes nothing.
  void Print(const char16_t* module, const char16_t* format, ...);

 private:
  CxLogger();
  CRITICAL_SECTION lock_;
};

namespace cxlogger {
// FormatMessage: the text of the format cut to 4095 units (also when the
// format fails part way); what Log hands on.
std::u16string FormatMessage(const char16_t* format, va_list args);
// QualifiedFunction: "Class::Method" out of a compiler's pretty function name.
std::string QualifiedFunction(const char* prettyFunction);
}  // namespace cxlogger

// CXLOG(level, format, ...): logs under the module "Lumetra" with this file,
// function ("Class::Method") and line. CXLOG_MODULE names another module word.
#define CXLOG_MODULE(module, level, format, ...)                                       \
  CxLogger::GetInstance()->Log(module, level, __FILE__,                                \
                               cxlogger::QualifiedFunction(__PRETTY_FUNCTION__).c_str(), \
                               __LINE__, format, ##__VA_ARGS__)
#define CXLOG(level, format, ...) CXLOG_MODULE(u"Lumetra", level, format, ##__VA_ARGS__)
