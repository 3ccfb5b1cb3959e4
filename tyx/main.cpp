// Process entry of the export engine.
#include "app/engine.h"

int main(int argc, char** argv) { return runTyx(argc, argv); }
