// The library's three entries.
#include "control.h"

// C linkage keeps each entry's name unmangled, and default visibility exports it even when the
// build hides other symbols.
#define PELM_EXPORT extern "C" __attribute__((visibility("default")))

PELM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return pelm::GetClassObject(clsid, iid, out);
}

PELM_EXPORT void set_dpi_flag(int aware) { pelm::SetDpiAware(aware != 0); }

PELM_EXPORT int scale(int length) { return pelm::Scale(length); }
