/*
 * Encrypts a text into printable form and back, calling the string conversion once for the size
 * and once for the data. Decoding undoes the encoding steps in reverse order, so both sides need
 * the same key and format flags.
 */
#include "TextCipher.h"

#include <string>
#include <utility>
#include <vector>

// The state is rebuilt from the key on each call, so a text must be processed whole, not in
// pieces.
void Rc4(const BYTE* key, DWORD keyLength, BYTE* data, size_t length) {
  if (!key || keyLength == 0) return;
  BYTE s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<BYTE>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keyLength]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  int i = 0, j = 0;
  for (size_t n = 0; n < length; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

CString EncodeText(LPCWSTR text, const BYTE* key, DWORD keyLength, DWORD flags) {
  const size_t units = (text ? static_cast<size_t>(lstrlenW(text)) : 0) + 1;
  std::vector<BYTE> bytes(units * 2, 0);
  for (size_t i = 0; text && i + 1 < units; ++i) {
    // Low byte first, as DecodeText reads it: u'A' becomes 41 00.
    bytes[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
  }
  if (key && keyLength > 0) Rc4(key, keyLength, bytes.data(), bytes.size());
  DWORD need = 0;
  const DWORD n = static_cast<DWORD>(bytes.size());
  if (!CryptBinaryToStringW(bytes.data(), n, flags, nullptr, &need)) return CString();
  std::u16string out(need, u'\0');
  if (!CryptBinaryToStringW(bytes.data(), n, flags, &out[0], &need)) return CString();
  // The second call set need to the length without the terminator, so this drops the zero unit.
  out.resize(need);
  CString result(out);
  result.Replace(u"\r\n", u"");
  return result;
}

CString DecodeText(LPCWSTR text, const BYTE* key, DWORD keyLength, DWORD flags) {
  if (!text) return CString();
  DWORD need = 0;
  if (!CryptStringToBinaryW(text, 0, flags, nullptr, &need, nullptr, nullptr)) return CString();
  std::vector<BYTE> bytes(need);
  if (need && !CryptStringToBinaryW(text, 0, flags, bytes.data(), &need, nullptr, nullptr))
    return CString();
  bytes.resize(need);
  if (key && keyLength > 0) Rc4(key, keyLength, bytes.data(), bytes.size());
  std::u16string out;
  // An odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    out += c;
  }
  return CString(out);
}
