// Process-wide switches of Lumetra, set once at start from its command line.
#pragma once

// DebugMode: "/debug" or "-debug" given: the test servers are used.
extern bool DebugMode;
// EnableF12: "/enablef12" or "-enablef12" given: views get developer tools.
extern bool EnableF12;
