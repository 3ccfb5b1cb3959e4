// What a relaunch test program runs as, written as one line to standard
// output: "uid euid gid egid groups=... fds=... home=... user=... args=a|b".
#pragma once

// PrintIdentity: the line for this process; descriptors above 2 that are
// open are listed (skip: one the caller holds on purpose, or -1).
void PrintIdentity(int argc, char** argv, int skip);
