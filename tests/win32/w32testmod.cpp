// A tiny library loaded by the module tests.
extern "C" int W32TestAnswer() { return 42; }
