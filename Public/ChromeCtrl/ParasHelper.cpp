/*
 * Turns a message into a single text and back. The text is a total length, the name with its
 * length, a mark with an optional id, then each parameter with its length, all numbers in
 * fixed-width capital hex. ToString checks the lengths before writing, because a number too wide
 * for its field would lose its upper digits; Parse checks each field against the remaining text
 * before reading it.
 */
#include "ParasHelper.h"

#include <cstdarg>
#include <cstdint>

namespace {

constexpr int kRestWidth = 6;
constexpr int kNameLenWidth = 2;
constexpr int kMarkWidth = 2;
constexpr int kIdWidth = 16;
constexpr int kParamLenWidth = 6;
constexpr uint32_t kMaxName = 0xFF;
constexpr uint32_t kMaxLen = 0xFFFFFF;

void AppendHex(std::u16string& out, uint32_t value, int width) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kDigits[(value >> shift) & 0xF]);
}

// ReadHex: a fixed-width field of capital hex digits; false on any other character.
bool ReadHex(const std::u16string& text, size_t pos, int width, uint32_t& value) {
  value = 0;
  for (int i = 0; i < width; ++i) {
    const char16_t c = text[pos + i];
    uint32_t digit;
    if (c >= u'0' && c <= u'9') {
      digit = static_cast<uint32_t>(c - u'0');
    } else if (c >= u'A' && c <= u'F') {
      digit = static_cast<uint32_t>(c - u'A' + 10);
    } else {
      return false;
    }
    value = (value << 4) | digit;
  }
  return true;
}

}  // namespace

CParasHelper::CParasHelper() = default;

CParasHelper::CParasHelper(LPCTSTR name, LONGLONG id, ...) : m_name(name), m_id(id) {
  va_list args;
  va_start(args, id);
  while (LPCTSTR param = va_arg(args, LPCTSTR)) m_params.emplace_back(param);
  va_end(args);
}

CParasHelper::CParasHelper(const CString& text) { Parse(text); }

void CParasHelper::AddParam(const CString& text) { m_params.push_back(text); }

CString CParasHelper::GetParam(int index) const {
  if (index < 0 || index >= GetParamCount()) return CString();
  return m_params[static_cast<size_t>(index)];
}

CString CParasHelper::ToString() const {
  const uint32_t nameLen = static_cast<uint32_t>(m_name.GetLength());
  if (nameLen > kMaxName) return CString();
  // Only the low 32 bits of the id travel.
  const uint32_t id = static_cast<uint32_t>(static_cast<uint64_t>(m_id));
  // The total leaves out its own six digits. Name Ab, id 5 and parameter xyz give 2+2+2+16+6+3 =
  // 31, so the text is 00001F 02 Ab 10 00000005 00000000 000003 xyz, without the spaces.
  uint64_t rest = kNameLenWidth + nameLen + (m_id != 0 ? kMarkWidth + kIdWidth : kMarkWidth);
  for (const CString& p : m_params) {
    if (static_cast<uint32_t>(p.GetLength()) > kMaxLen) return CString();
    rest += kParamLenWidth + static_cast<uint64_t>(p.GetLength());
  }
  if (rest > kMaxLen) return CString();

  std::u16string out;
  out.reserve(static_cast<size_t>(rest) + kRestWidth);
  AppendHex(out, static_cast<uint32_t>(rest), kRestWidth);
  AppendHex(out, nameLen, kNameLenWidth);
  out += m_name.Str();
  if (m_id != 0) {
    out += u"10";
    AppendHex(out, id, 8);
    out += u"00000000";
  } else {
    out += u"00";
  }
  for (const CString& p : m_params) {
    AppendHex(out, static_cast<uint32_t>(p.GetLength()), kParamLenWidth);
    out += p.Str();
  }
  return CString(out);
}

void CParasHelper::Parse(const CString& text) {
  m_name.Empty();
  m_id = 0;
  m_params.clear();
  const std::u16string& s = text.Str();
  const size_t end = s.size();
  uint32_t value = 0;

  if (end < kRestWidth || !ReadHex(s, 0, kRestWidth, value)) return;
  // A total smaller than the text is accepted; the fields after it are bounded by the text's real
  // end.
  if (value > end - kRestWidth) return;
  size_t pos = kRestWidth;

  if (end - pos < kNameLenWidth || !ReadHex(s, pos, kNameLenWidth, value)) return;
  pos += kNameLenWidth;
  if (value > end - pos) return;
  m_name = CString(s.substr(pos, value));
  pos += value;

  if (end - pos >= kMarkWidth) {
    if (!ReadHex(s, pos, kMarkWidth, value)) return;
    pos += kMarkWidth;
    // With a nonzero mark but fewer than 16 units left, the id stays 0 and the remainder is read
    // as parameters.
    if (value != 0 && end - pos >= kIdWidth) {
      uint32_t high = 0, low = 0;
      if (!ReadHex(s, pos, 8, high) || !ReadHex(s, pos + 8, 8, low)) return;
      pos += kIdWidth;
      // The halves are added modulo 2^32 and read as signed: FFFFFFFE and 00000000 give -2. A sum
      // of -1 is treated as no id and leaves 0.
      const int32_t id = static_cast<int32_t>(high + low);
      if (id != -1) m_id = id;
    }
  }

  while (pos < end) {
    if (end - pos < kParamLenWidth || !ReadHex(s, pos, kParamLenWidth, value)) return;
    pos += kParamLenWidth;
    if (value > end - pos) return;
    m_params.emplace_back(s.substr(pos, value));
    pos += value;
  }
}
