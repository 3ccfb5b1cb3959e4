/*
 * Converts between UTF-8, UTF-16 and GBK, and formats text by the printf rules of Windows, where
 * wchar_t has 16 bits and long has 32. The format functions copy the argument list and let one
 * Formatter parse the format, fetch each argument at its Windows size and collect the output.
 * StringPrintfW and its va_list form then fit that result into a fixed buffer. The code page calls
 * pick a converter, then apply shared rules for size queries and short buffers.
 */
#include "win32/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "utils/utf_codec.h"

namespace win32 {

std::u16string Utf8ToUtf16(const std::string& text) { return utf::toUtf16(text); }

std::string Utf16ToUtf8(const std::u16string& text) { return utf::toUtf8(text); }

bool IsValidUtf8(const std::string& text) { return utf::isValid(text); }

size_t WideLength(const char16_t* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

namespace {

// One conversion of a printf format, parsed.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  enum Size {
    kNone,
    kShort,
    kLong,
    kLongLong,
    kSizeT,
    kIntMax,
    kPtrDiff,
    kLongDouble
  } size = kNone;
  bool forceNarrow = false;  // h on s/c
  bool forceWide = false;    // l or w on s/c
  char conv = 0;
};

template <typename Ch>
struct Formatter {
  // Wide format: %s is wide; narrow format: %s is narrow.
  static constexpr bool kWideFormat = sizeof(Ch) == 2;
  std::u16string wout;
  std::string nout;

  void PutText(const std::u16string& w, const std::string& n, bool isWide, const Spec& sp) {
    // Precision counts units of the argument; width pads with spaces.
    if (kWideFormat) {
      // Converts to the output encoding first, so both the cut by precision and the padding work
      // on the text as it will appear.
      std::u16string t = isWide ? w : Utf8ToUtf16(n);
      if (sp.precision >= 0 && static_cast<size_t>(sp.precision) < t.size()) t.resize(sp.precision);
      Pad(t.size(), sp, [&] { wout += t; });
    } else {
      std::string t = isWide ? Utf16ToUtf8(w) : n;
      if (sp.precision >= 0 && static_cast<size_t>(sp.precision) < t.size()) t.resize(sp.precision);
      Pad(t.size(), sp, [&] { nout += t; });
    }
  }

  template <typename F>
  void Pad(size_t len, const Spec& sp, F emit) {
    const bool left = sp.flags.find('-') != std::string::npos;
    // A width of 6 for four units gives two spaces, placed before the text or, with the - flag,
    // after it. Text longer than the width is not cut.
    size_t pad = (sp.width > 0 && static_cast<size_t>(sp.width) > len) ? sp.width - len : 0;
    if (!left) AddSpaces(pad);
    emit();
    if (left) AddSpaces(pad);
  }

  void AddSpaces(size_t n) {
    if (kWideFormat) {
      wout.append(n, u' ');
    } else {
      nout.append(n, ' ');
    }
  }

  void PutAscii(const char* s) {
    if (kWideFormat) {
      for (; *s; ++s) wout.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    } else {
      nout += s;
    }
  }

  void PutChar(Ch c) {
    if (kWideFormat) {
      wout.push_back(static_cast<char16_t>(c));
    } else {
      nout.push_back(static_cast<char>(c));
    }
  }

  // Numbers go through the C library with a rebuilt narrow spec.
  template <typename T>
  void PutNumber(const Spec& sp, const char* lenMod, T value) {
    std::string f = "%" + sp.flags;
    // Width and precision always travel as arguments: "%5ld" becomes "%*.*d" with 5 and -1. C
    // takes a negative precision as not given, so -1 can be passed on as it is.
    f += "*.*";
    f += lenMod;
    f.push_back(sp.conv);
    std::vector<char> buf(64);
    for (;;) {
      // Returns the length needed even when the buffer is too short, so the second round fits. A
      // large %f value can need some 300 characters.
      int n = std::snprintf(buf.data(), buf.size(), f.c_str(), sp.width < 0 ? 0 : sp.width,
                            sp.precision, value);
      if (n < 0) return;
      if (static_cast<size_t>(n) < buf.size()) break;
      buf.resize(n + 1);
    }
    PutAscii(buf.data());
  }

  // Reads the arguments strictly in format order: a star width, a star precision, then the value.
  // One fetched at the wrong size would spoil those after it.
  void Run(const Ch* fmt, va_list ap) {
    if (!fmt) return;
    for (const Ch* p = fmt; *p; ++p) {
      if (*p != '%') {
        PutChar(*p);
        continue;
      }
      // Kept so that an unknown conversion can be copied out from its % sign.
      const Ch* start = p;
      ++p;
      if (*p == '%') {
        PutChar('%');
        continue;
      }
      Spec sp;
      while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
        sp.flags.push_back(static_cast<char>(*p++));
      if (*p == '*') {
        sp.width = va_arg(ap, int);
        // As in C, a negative star width means left alignment with the positive width.
        if (sp.width < 0) {
          sp.flags.push_back('-');
          sp.width = -sp.width;
        }
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') sp.width = (sp.width < 0 ? 0 : sp.width * 10) + (*p++ - '0');
      }
      if (*p == '.') {
        ++p;
        // A dot without digits means precision 0, which differs from none at all.
        sp.precision = 0;
        if (*p == '*') {
          sp.precision = va_arg(ap, int);
          ++p;
        } else {
          while (*p >= '0' && *p <= '9') sp.precision = sp.precision * 10 + (*p++ - '0');
        }
      }
      // Length modifiers, Microsoft ones included (I64, I32, I, w).
      for (bool more = true; more;) {
        switch (*p) {
          case 'h':
            sp.size = Spec::kShort;
            sp.forceNarrow = true;
            ++p;
            if (*p == 'h') ++p;
            break;
          case 'l':
            ++p;
            // Also set for numbers, where only size counts; the flag is read for c and s alone.
            sp.forceWide = true;
            if (*p == 'l') {
              sp.size = Spec::kLongLong;
              ++p;
            } else {
              sp.size = Spec::kLong;
            }
            break;
          case 'w':
            sp.forceWide = true;
            ++p;
            break;
          case 'L':
            sp.size = Spec::kLongDouble;
            ++p;
            break;
          case 'z':
            sp.size = Spec::kSizeT;
            ++p;
            break;
          case 'j':
            sp.size = Spec::kIntMax;
            ++p;
            break;
          case 't':
            sp.size = Spec::kPtrDiff;
            ++p;
            break;
          case 'I':
            if (p[1] == '6' && p[2] == '4') {
              sp.size = Spec::kLongLong;
              p += 3;
            } else if (p[1] == '3' && p[2] == '2') {
              sp.size = Spec::kNone;
              p += 3;
            } else {
              sp.size = Spec::kSizeT;
              ++p;
            }
            break;
          default:
            more = false;
        }
      }
      sp.conv = static_cast<char>(*p);
      switch (*p) {
        case 'd':
        case 'i':
          switch (sp.size) {
            case Spec::kLongLong:
              PutNumber(sp, "ll", va_arg(ap, long long));
              break;
            case Spec::kLong:
              // Reading a Linux long here would take 64 bits where the caller follows the 32-bit
              // Windows rule.
              PutNumber(sp, "", va_arg(ap, int));
              break;  // long is 32-bit on Windows
            case Spec::kSizeT:
            case Spec::kPtrDiff:
              PutNumber(sp, "t", va_arg(ap, ptrdiff_t));
              break;
            case Spec::kIntMax:
              PutNumber(sp, "j", va_arg(ap, intmax_t));
              break;
            case Spec::kShort:
              // A short is promoted to int when passed through an ellipsis, so int is fetched, and
              // the h modifier narrows it again.
              PutNumber(sp, "h", va_arg(ap, int));
              break;
            default:
              PutNumber(sp, "", va_arg(ap, int));
          }
          break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
          switch (sp.size) {
            case Spec::kLongLong:
              PutNumber(sp, "ll", va_arg(ap, unsigned long long));
              break;
            case Spec::kLong:
              PutNumber(sp, "", va_arg(ap, unsigned));
              break;
            case Spec::kSizeT:
            case Spec::kPtrDiff:
              PutNumber(sp, "z", va_arg(ap, size_t));
              break;
            case Spec::kIntMax:
              PutNumber(sp, "j", va_arg(ap, uintmax_t));
              break;
            case Spec::kShort:
              PutNumber(sp, "h", va_arg(ap, unsigned));
              break;
            default:
              PutNumber(sp, "", va_arg(ap, unsigned));
          }
          break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
          if (sp.size == Spec::kLongDouble) {
            PutNumber(sp, "L", va_arg(ap, long double));
          } else {
            PutNumber(sp, "", va_arg(ap, double));
          }
          break;
        case 'p': {
          void* v = va_arg(ap, void*);
          // Microsoft prints pointers as 16 upper-case hex digits.
          char buf[32];
          std::snprintf(buf, sizeof buf, "%016llX",
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
          // Goes through PutText, so width and the - flag work for pointers too.
          PutText(u"", buf, false, sp);
          break;
        }
        case 'c':
        case 'C': {
          // Lower-case c follows the format's own width unless h or l overrides it; upper-case C
          // takes the opposite width, and l still makes it wide.
          const bool wide = (*p == 'c') ? (sp.forceWide || (kWideFormat && !sp.forceNarrow))
                                        : !(sp.forceNarrow || kWideFormat) || sp.forceWide;
          // Both kinds of character arrive promoted to int.
          int v = va_arg(ap, int);
          if (wide) {
            PutText(std::u16string(1, static_cast<char16_t>(v)), "", true, sp);
          } else {
            PutText(u"", std::string(1, static_cast<char>(v)), false, sp);
          }
          break;
        }
        case 's':
        case 'S': {
          // The same rule as for c: in a wide format %s and %ls read UTF-16 while %hs and %S read
          // narrow text; in a narrow format %s and %hs are narrow, %S and %ls wide. A mismatch
          // would read the pointer as the wrong type.
          const bool wide = (*p == 's') ? (sp.forceWide || (kWideFormat && !sp.forceNarrow))
                                        : !(sp.forceNarrow || kWideFormat) || sp.forceWide;
          if (wide) {
            const char16_t* v = va_arg(ap, const char16_t*);
            PutText(v ? std::u16string(v) : std::u16string(u"(null)"), "", true, sp);
          } else {
            const char* v = va_arg(ap, const char*);
            PutText(u"", v ? std::string(v) : std::string("(null)"), false, sp);
          }
          break;
        }
        default:
          // Unknown or truncated conversion (and %n, never honoured): copied as it stands.
          for (const Ch* q = start; q <= p && *q; ++q) PutChar(*q);
          // The format ended inside the conversion. The loop's ++p would step past the terminator,
          // so it has to stop here.
          if (!*p) return;
      }
    }
  }
};

}  // namespace

std::u16string FormatWideV(const char16_t* format, va_list args) {
  Formatter<char16_t> f;
  va_list ap;
  // Works on a copy, so the caller's list is left where it was and can be used again.
  va_copy(ap, args);
  f.Run(format, ap);
  va_end(ap);
  // A member is not moved implicitly on return, so the move is spelled out to avoid a copy.
  return std::move(f.wout);
}

std::u16string FormatWide(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = FormatWideV(format, ap);
  va_end(ap);
  return s;
}

std::string FormatNarrowV(const char* format, va_list args) {
  Formatter<char> f;
  va_list ap;
  va_copy(ap, args);
  f.Run(format, ap);
  va_end(ap);
  return std::move(f.nout);
}

std::string FormatNarrow(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = FormatNarrowV(format, ap);
  va_end(ap);
  return s;
}

}  // namespace win32

namespace {

// GBK <-> UTF-16 through iconv; false when the text does not convert.
bool IconvConvert(const char* to, const char* from, const char* in, size_t inLen,
                  std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Room for every case used here: GBK to UTF-16 at most doubles the bytes, and the other way does
  // not grow them.
  out.assign(inLen * 4 + 16, '\0');
  char* src = const_cast<char*>(in);
  char* dst = &out[0];
  size_t srcLeft = inLen, dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // Covers invalid input, characters the target lacks and a sequence cut off at the end. out then
  // still holds the scratch buffer, so callers must not use it.
  if (r == static_cast<size_t>(-1)) return false;
  out.resize(out.size() - dstLeft);
  return true;
}

std::u16string AnsiToWide(const std::string& s, bool& ok) {
  std::string bytes;
  // Naming the byte order keeps iconv from writing a byte order mark; the bytes are then copied
  // straight into char16_t units. The result counts only when ok is true.
  ok = IconvConvert("UTF-16LE", "GBK", s.data(), s.size(), bytes);
  std::u16string w(bytes.size() / 2, u'\0');
  std::memcpy(&w[0], bytes.data(), w.size() * 2);
  return w;
}

std::string WideToAnsi(const std::u16string& w, bool& ok) {
  std::string out;
  ok = IconvConvert("GBK", "UTF-16LE", reinterpret_cast<const char*>(w.data()), w.size() * 2, out);
  return out;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int cbMulti, LPWSTR wide,
                        int cchWide) {
  if (!multi || cbMulti == 0 || cchWide < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative length takes the text with its terminator, so "abc" yields 4 units; with a length
  // of 3 it yields 3 and no terminator is added.
  std::string in =
      cbMulti < 0 ? std::string(multi, std::strlen(multi) + 1) : std::string(multi, cbMulti);
  std::u16string out;
  if (codePage == CP_UTF8) {
    // Invalid UTF-8 is refused only on request, whereas the GBK branch always fails on input it
    // cannot convert.
    if ((flags & MB_ERR_INVALID_CHARS) && !win32::IsValidUtf8(in)) {
      SetLastError(1113);  // ERROR_NO_UNICODE_TRANSLATION
      return 0;
    }
    out = win32::Utf8ToUtf16(in);
  } else if (codePage == CP_ACP || codePage == CP_GBK || codePage == CP_OEMCP) {
    bool ok = false;
    out = AnsiToWide(in, ok);
    if (!ok) {
      SetLastError(1113);
      return 0;
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A size of zero asks for the length needed; wide is not touched.
  if (cchWide == 0) return static_cast<int>(out.size());
  // All or nothing: a short buffer receives no part of the text.
  if (out.size() > static_cast<size_t>(cchWide)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWide, LPSTR multi,
                        int cbMulti, LPCSTR defaultChar, BOOL* usedDefault) {
  if (!wide || cchWide == 0 || cbMulti < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string in = cchWide < 0 ? std::u16string(wide, win32::WideLength(wide) + 1)
                                  : std::u16string(wide, cchWide);
  std::string out;
  // Set first, so it is valid for UTF-8 and for text that converts in one go.
  if (usedDefault) *usedDefault = FALSE;
  if (codePage == CP_UTF8) {
    out = win32::Utf16ToUtf8(in);
  } else if (codePage == CP_ACP || codePage == CP_GBK || codePage == CP_OEMCP) {
    bool ok = false;
    // Tries the whole text at once; the slow path below runs only if some unit fails.
    out = WideToAnsi(in, ok);
    if (!ok) {
      // Convert unit by unit, replacing what GBK cannot hold.
      out.clear();
      // The halves of a surrogate pair are tried separately and both fail, so such a character
      // becomes two replacements.
      for (char16_t c : in) {
        bool one = false;
        std::string piece = WideToAnsi(std::u16string(1, c), one);
        if (one) {
          out += piece;
        } else {
          out += defaultChar ? defaultChar : "?";
          if (usedDefault) *usedDefault = TRUE;
        }
      }
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cbMulti == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMulti)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multi, out.data(), out.size());
  return static_cast<int>(out.size());
}

int lstrlenW(LPCWSTR text) { return static_cast<int>(win32::WideLength(text)); }

// Orders by UTF-16 unit after folding A to Z, without locale rules. Null counts as empty, and the
// result is exactly -1, 0 or 1.
int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    char16_t x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int StringVPrintfW(LPWSTR buffer, size_t cch, LPCWSTR format, va_list args) {
  if (!buffer || cch == 0) return -1;
  // The text is complete before the buffer is written, so an argument may point into that same
  // buffer.
  std::u16string s = win32::FormatWideV(format, args);
  // One unit is kept for the terminator: "hello" with cch 4 stores "hel" and returns -1, with cch
  // 6 it stores all and returns 5.
  bool cut = s.size() >= cch;
  size_t n = cut ? cch - 1 : s.size();
  std::memcpy(buffer, s.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return cut ? -1 : static_cast<int>(n);
}

int StringPrintfW(LPWSTR buffer, size_t cch, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = StringVPrintfW(buffer, cch, format, ap);
  va_end(ap);
  return r;
}
