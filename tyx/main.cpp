#include "helper/tyx_logger.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}
