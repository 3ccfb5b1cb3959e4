// Binary data as printable text and back, in the manner of crypt32's string
// conversions: Base64 (64 characters a line, each line ended by CR LF unless
// CRYPT_STRING_NOCR / CRYPT_STRING_NOCRLF say otherwise) and raw hex.
#pragma once

#include "win32.h"

#define CRYPT_STRING_BASE64 0x00000001u
#define CRYPT_STRING_HEXRAW 0x0000000Cu
#define CRYPT_STRING_NOCRLF 0x40000000u
#define CRYPT_STRING_NOCR 0x80000000u

// CryptBinaryToStringW: with a null buffer *size becomes the units needed,
// terminator included; otherwise the text is written and *size becomes its
// length without the terminator. FALSE with ERROR_INVALID_PARAMETER for an
// unknown format, ERROR_MORE_DATA when the buffer is too small.
BOOL CryptBinaryToStringW(const BYTE* binary, DWORD length, DWORD flags, LPWSTR text,
                          DWORD* size);
// CryptStringToBinaryW: length 0 means NUL-terminated. White space (space, tab,
// CR, LF) is skipped. With a null buffer *size becomes the bytes needed;
// otherwise they are written. skip and usedFlags may be null (skip is set to 0,
// usedFlags to the format). FALSE with ERROR_INVALID_DATA for text that is not
// in the format.
BOOL CryptStringToBinaryW(LPCWSTR text, DWORD length, DWORD flags, BYTE* binary, DWORD* size,
                          DWORD* skip, DWORD* usedFlags);
