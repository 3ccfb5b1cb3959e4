// The skinned-UI library as an older build without "set_dpi_flag": only
// "DllGetClassObject" and "scale".
#include "control.h"

#define PELM_EXPORT extern "C" __attribute__((visibility("default")))

PELM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return pelm::GetClassObject(clsid, iid, out);
}

PELM_EXPORT int scale(int length) { return pelm::Scale(length); }
