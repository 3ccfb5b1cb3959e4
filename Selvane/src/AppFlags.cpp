/*
 * Both switches stay off until wWinMain sets them before AppRun.
 */
#include "AppFlags.h"

bool DebugMode = false;
bool EnableF12 = false;
