// Lumetra's entry: the order of the start-up, the single-instance check with
// the hand-off of a second start's command line, and the shutdown.
#pragma once

#include "win32.h"

// wWinMain: runs the application; 1 when it relaunched itself unelevated, else 0.
int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
// AppRun: from the network library to the end of the shutdown; true only when
// the main window ran its message loop and the shutdown completed.
bool AppRun();
// CheckSingleInstance: 1 for the first instance; 0 when another runs (its
// main window, when found, has been handed this command line).
int CheckSingleInstance();
