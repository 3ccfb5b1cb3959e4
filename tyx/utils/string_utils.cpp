/*
 * Converts text between UTF-8, the ANSI code page and UTF-16, and guesses whether bytes are UTF-8
 * or GBK. Both ANSI directions share one iconv loop and differ in how much input they skip after a
 * failure. UTF-16 conversion and strict validation go to the utf codec, while detection uses its
 * own looser byte tests. No state is kept between calls; each ANSI conversion looks up the code
 * page name afresh.
 */
#include "utils/string_utils.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "utils/utf_codec.h"

namespace {

// Runs iconv over the whole input. On a byte sequence that cannot be
// converted, writes '?' and skips `skip(bytes, left)` input bytes.
template <typename Skip>
std::string convertWithIconv(const char* to, const char* from, const char* in, size_t length,
                             Skip skip) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  char buffer[1024];
  char* src = const_cast<char*>(in);
  size_t left = length;
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof(buffer);
    // iconv advances src and dst and lowers left and room, so output written before a failure is
    // kept by the append below. A full buffer (E2BIG) just means another round.
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a sequence cut off at the end).
    out.push_back('?');
    const size_t n = skip(reinterpret_cast<const unsigned char*>(src), left);
    src += n;
    left -= n;
  }
  char* dst = buffer;
  size_t room = sizeof(buffer);
  // A null input makes iconv write any bytes needed to return a stateful target encoding to its
  // initial state.
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<size_t>(dst - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

int countLeadingOnes(unsigned char byte) {
  int n = 0;
  for (int bit = 7; bit >= 0 && (byte & (1u << bit)); --bit) ++n;
  return n;
}

bool isUtf8Text(const char* bytes, int32_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  int32_t i = 0;
  while (i < length) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Bytes 0x80 to 0xDF fail here, two-byte leads included: C3 A9 is left to the GBK pass, which
    // accepts it as a pair.
    if ((b & 0x60) != 0x60) return false;
    int seq;
    if (!(b & 0x10))
      seq = 3;
    else if (!(b & 0x08))
      seq = 4;
    else if (!(b & 0x04))
      seq = 5;
    else if (!(b & 0x02))
      seq = 6;
    else
      seq = (b == 0xFE) ? 7 : 8;
    for (int k = 1; k < seq; ++k) {
      // A sequence cut off by the end fails, as the terminator would.
      if (i + k >= length || (s[i + k] & 0xC0) != 0x80) return false;
    }
    i += seq;
  }
  return true;
}

bool isGbkText(const char* bytes, int32_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  int32_t i = 0;
  while (i < length) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b == 0x80 || b == 0xFF) return false;
    if (i + 1 >= length) return false;
    const unsigned char t = s[i + 1];
    if (t < 0x40 || t == 0xF7 || t == 0xFF) return false;
    i += 2;
  }
  return true;
}

int detectTextEncoding(const char* bytes, int32_t length) {
  if (length <= 0 || bytes == nullptr) return 1;
  // UTF-8 goes first because its bytes can also form plausible GBK pairs: E4 BD A0 E5 A5 BD passes
  // both tests and must give 1.
  if (isUtf8Text(bytes, length)) return 1;
  return isGbkText(bytes, length) ? 0 : 2;
}

std::string ansiCodePage() {
  const char* setting = std::getenv("TYX_ANSI_CODEPAGE");
  if (setting != nullptr && *setting != '\0') return setting;
  return "CP936";
}

std::string ansiToUtf8(const char* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return std::string();
  const std::string page = ansiCodePage();
  // Skipping one byte lets the byte after a bad lead be tried as the start of a character.
  return convertWithIconv("UTF-8", page.c_str(), bytes, static_cast<size_t>(length),
                          [](const unsigned char*, size_t) -> size_t { return 1; });
}

std::string ansiToUtf8(const char* text) {
  if (text == nullptr) return std::string();
  return ansiToUtf8(text, static_cast<int32_t>(std::strlen(text)));
}

std::string utf8ToAnsi(const std::string& text) {
  if (text.empty()) return std::string();
  // Replacing malformed parts by U+FFFD first lets the skip below rely on the lead byte for the
  // character's length.
  const std::string clean = utf::sanitised(text);
  const std::string page = ansiCodePage();
  // The input is well-formed now, so a failure is one character the code
  // page lacks: skip that whole character.
  return convertWithIconv(page.c_str(), "UTF-8", clean.data(), clean.size(),
                          [](const unsigned char* s, size_t left) -> size_t {
                            // For EF BF BD the lead has three leading ones, so 3 bytes are skipped
                            // and one '?' stands for the character. ASCII has none and counts as
                            // 1.
                            const int ones = countLeadingOnes(s[0]);
                            const size_t n = ones == 0 ? 1 : static_cast<size_t>(ones);
                            return n < left ? n : left;
                          });
}

std::u16string utf8ToWide(const std::string& text) { return utf::toUtf16(text); }

std::u16string utf8ToWide(const char* text) {
  if (text == nullptr) return std::u16string();
  return utf8ToWide(std::string(text));
}

bool utf8ToWideStrict(const std::string& text, std::u16string& out) {
  return utf::toUtf16Strict(text, out);
}

bool isValidUtf8(const std::string& text) { return utf::isValid(text); }

std::string fileExtension(const std::string& text) {
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) return std::string();
  return text.substr(dot + 1);
}

std::string toLowerCopy(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string replaceAll(const std::string& text, const std::string& set,
                       const std::string& replacement) {
  std::string out = text;
  if (set.empty()) return out;
  size_t pos = out.find_first_of(set, 0);
  while (pos != std::string::npos) {
    out.replace(pos, 1, replacement);
    // Resuming past the insertion keeps the loop finite when the replacement holds a character of
    // the set: with "." replaced by "..", "a.b" becomes "a..b" and the search goes on from index
    // 3.
    pos = out.find_first_of(set, pos + replacement.size());
  }
  return out;
}
