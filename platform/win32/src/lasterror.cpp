/*
 * Keeps one error code per thread, zero until first set.
 */
#include "win32/base.h"

namespace {
thread_local DWORD g_lastError = 0;
}

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD code) { g_lastError = code; }
