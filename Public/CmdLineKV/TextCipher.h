// Texts carried as encrypted printable strings: the UTF-16 bytes of a text,
// RC4 under a key the caller supplies, written in a CryptBinaryToString format.
#pragma once

#include "CryptString.h"
#include "win32.h"

// Rc4: the published stream cipher over the bytes in place (encryption and
// decryption are the same operation); a key of length 0 leaves them alone.
void Rc4(const BYTE* key, DWORD keyLength, BYTE* data, size_t length);
// EncodeText: the text's UTF-16 bytes with their terminating zero, RC4 under
// the key when one is given (non-null, length above 0), converted with the
// format flags, every "\r\n" removed; empty on failure.
CString EncodeText(LPCWSTR text, const BYTE* key, DWORD keyLength, DWORD flags);
// DecodeText: the reverse: the bytes of the text in the format, RC4 under the
// key when one is given, read as UTF-16 up to the first zero unit or the end;
// empty on failure.
CString DecodeText(LPCWSTR text, const BYTE* key, DWORD keyLength, DWORD flags);
