// The registry: one file per hive under $WIN32_REGISTRY_DIR (default
// $XDG_CONFIG_HOME/win32-registry), rewritten atomically on each change and
// locked while read or changed, so that processes share it. Key and value
// names compare without case (ASCII letters folded). Values keep their type
// and their bytes exactly as set.
#pragma once

#include "win32/base.h"
#include "win32/kernel.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu
#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_ANY 0x0000FFFFu

typedef DWORD REGSAM;
typedef LONG LSTATUS;

// RegOpenKeyExW: ERROR_FILE_NOT_FOUND when the key does not exist. The handle
// is closed with RegCloseKey.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
// RegCreateKeyExW: opens or creates every missing key on the path.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM sam, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);
// RegQueryValueExW: the Windows size rules: null data reports the size;
// a short buffer gives ERROR_MORE_DATA with the size needed; data is given as
// stored (a text stored without its NUL comes back without it).
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD cbData);
// RegSetValueExW: stores cbData bytes of data with the type (REG_DWORD needs 4, REG_QWORD 8).
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD cbData);
// RegGetValueW: as RegQueryValueExW on subKey, restricted to the RRF_RT_ types;
// texts always come back terminated (the size counts the NUL).
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                     PVOID data, LPDWORD cbData);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
// RegDeleteKeyW: a key with subkeys is not deleted (ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// RegEnumKeyExW / RegEnumValueW: by index in name order; ERROR_NO_MORE_ITEMS past the end.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD cchClass, void* lastWrite);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                      LPDWORD type, LPBYTE data, LPDWORD cbData);
