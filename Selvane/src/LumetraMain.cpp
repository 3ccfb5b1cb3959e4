// The program's entry hands over to the platform's windowed entry.
#include "Lumetra.h"

int main() {
  return wWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<LPWSTR>(GetCommandLineW()),
                  SW_SHOWNORMAL);
}
