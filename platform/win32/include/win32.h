// The Win32 subset on POSIX, in the manner of windows.h: include this one header.
//
// Session: windows, registered messages and named objects live under one
// session folder: $WIN32_SESSION_DIR when set, else $XDG_RUNTIME_DIR/win32,
// else /tmp/win32-<uid>. Processes that share the folder see each other.
// The registry lives under $WIN32_REGISTRY_DIR when set, else
// $XDG_CONFIG_HOME/win32-registry (~/.config/win32-registry).
#pragma once

#include "win32/base.h"
#include "win32/com.h"
#include "win32/cstring.h"
#include "win32/desktop.h"
#include "win32/dialogs.h"
#include "win32/files.h"
#include "win32/folders.h"
#include "win32/kernel.h"
#include "win32/module.h"
#include "win32/msgbox.h"
#include "win32/procmem.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/session.h"
#include "win32/shell.h"
#include "win32/text.h"
#include "win32/window.h"
