/* A library that carries nothing but its version block. */
int versioned_library_marker(void) { return 1; }
