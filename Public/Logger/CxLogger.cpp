/*
 * Turns printf-style calls into finished text and passes it to KLogger. The CXLOG macros shorten
 * the compiler's function name with QualifiedFunction and call Log, which wraps its arguments for
 * LogV; LogV formats, maps the level and writes. One critical section, shared by LogV and Print,
 * covers formatting and output, so entries from several threads reach KLogger one after another.
 */
#include "CxLogger.h"

#include "KLogger.h"

namespace {
constexpr size_t kMaxUnits = 4095;
}  // namespace

namespace cxlogger {

std::u16string FormatMessage(const char16_t* format, va_list args) {
  if (format == nullptr) return std::u16string();
  std::u16string text = win32::FormatWideV(format, args);
  if (text.size() > kMaxUnits) text.resize(kMaxUnits);
  return text;
}

std::string QualifiedFunction(const char* pretty) {
  if (pretty == nullptr) return std::string();
  const std::string p(pretty);
  // The parameter list: the first '(' outside template brackets that does
  // not belong to "operator()".
  size_t open = std::string::npos;
  // Parentheses inside template arguments are passed over; the guard below keeps a stray '>' from
  // making the depth negative.
  int depth = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '<') ++depth;
    if (c == '>' && depth > 0) --depth;
    if (c == '(' && depth == 0) {
      if (i >= 8 && p.compare(i - 8, 8, "operator") == 0 && p.compare(i, 2, "()") == 0) {
        // Together with the loop's own step this skips both characters of "()", so the next '('
        // opens the parameter list.
        ++i;
        continue;
      }
      open = i;
      break;
    }
  }
  if (open == std::string::npos) return p;
  size_t start = 0;
  depth = 0;
  // Walks back from the parameter list to the space after the return type. For "int A<B,
  // C>::f(int)" the space inside the brackets has depth 1 and is ignored, giving "A<B, C>::f".
  for (size_t i = open; i-- > 0;) {
    char c = p[i];
    if (c == '>') ++depth;
    if (c == '<' && depth > 0) --depth;
    if (c == ' ' && depth == 0) {
      start = i + 1;
      break;
    }
  }
  std::string name = p.substr(start, open - start);
  const std::string anonymous = "{anonymous}::";
  for (size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
  return name;
}

}  // namespace cxlogger

CxLogger::CxLogger() { InitializeCriticalSection(&lock_); }

CxLogger::~CxLogger() { DeleteCriticalSection(&lock_); }

CxLogger* CxLogger::GetInstance() {
  // The object is not destroyed at exit, so its lock stays usable for calls from static
  // destructors.
  static CxLogger* instance = new CxLogger;
  return instance;
}

void CxLogger::Log(const char16_t* module, int level, const char* sourceFile,
                   const char* function, int line, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(module, level, sourceFile, function, line, format, args);
  va_end(args);
}

void CxLogger::LogV(const char16_t*, int level, const char*, const char* function, int line,
                    const char16_t* format, va_list args) {
  EnterCriticalSection(&lock_);
  const std::u16string text = cxlogger::FormatMessage(format, args);
  // Level 5 also becomes 4, so no call through this facade can reach KLogger's fatal level.
  const int mapped = level == 1 || level == 2 ? level : 4;
  KLogger::GetInstance()->Write(mapped, function, line, text.c_str());
  LeaveCriticalSection(&lock_);
}

void CxLogger::Print(const char16_t* module, const char16_t* format, ...) {
  EnterCriticalSection(&lock_);
  va_list args;
  va_start(args, format);
  const std::u16string text = cxlogger::FormatMessage(format, args);
  va_end(args);
  // A developer trace: built as the other programs print it, and dropped.
  const std::u16string trace = module != nullptr && *module
                                   ? win32::FormatWide(u"[%s] %s", module, text.c_str())
                                   : text;
  (void)trace;
  LeaveCriticalSection(&lock_);
}
