// Helper program for the multi-process tests (filled in with the window tests).
int main() { return 0; }
