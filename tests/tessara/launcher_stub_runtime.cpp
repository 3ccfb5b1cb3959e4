// Runtime stand-in for the launcher tests: a library that loads and does nothing.
extern "C" __attribute__((visibility("default"))) int launcher_stub_runtime() { return 0; }
