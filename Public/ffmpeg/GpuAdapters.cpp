// The graphics adapters of the machine, listed through the graphics
// infrastructure library ("dxgi.dll") loaded at run time. Where the library
// is missing the listing fails (-1) and the encoder probe finds nothing.
#include "ECFFmpegManager.h"
#include "TextConvert.h"

namespace {

// The library fills this struct in GetDesc, so the order and size of its fields must stay as they
// are.
struct DXGI_ADAPTER_DESC {
  WCHAR Description[128];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  DWORD AdapterLuidLow;
  LONG AdapterLuidHigh;
};

// Calls through these hand-declared interfaces go by vtable slot, so the order of the methods
// matters. EnumAdapters sits behind three IUnknown and four IDXGIObject methods; removing or
// moving even an uncalled one would make the call land on a different function.
struct IDXGIObject : IUnknown {
  STDMETHOD(SetPrivateData)(REFGUID, UINT, const void*) PURE;
  STDMETHOD(SetPrivateDataInterface)(REFGUID, const IUnknown*) PURE;
  STDMETHOD(GetPrivateData)(REFGUID, UINT*, void*) PURE;
  STDMETHOD(GetParent)(REFIID, void**) PURE;
};
struct IDXGIAdapter : IDXGIObject {
  STDMETHOD(EnumOutputs)(UINT, void**) PURE;
  STDMETHOD(GetDesc)(DXGI_ADAPTER_DESC*) PURE;
  STDMETHOD(CheckInterfaceSupport)(REFGUID, LARGE_INTEGER*) PURE;
};
struct IDXGIFactory : IDXGIObject {
  STDMETHOD(EnumAdapters)(UINT, IDXGIAdapter**) PURE;
  STDMETHOD(MakeWindowAssociation)(HWND, UINT) PURE;
  STDMETHOD(GetWindowAssociation)(HWND*) PURE;
  STDMETHOD(CreateSwapChain)(IUnknown*, void*, void**) PURE;
  STDMETHOD(CreateSoftwareAdapter)(HMODULE, IDXGIAdapter**) PURE;
};

constexpr GUID kIidFactory = win32::GuidFromText("7b7166ec-21c7-44ae-b21a-c9ae321ae369");
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x887A0002);
typedef HRESULT (*CreateFactoryFunction)(REFIID, void**);

}  // namespace

namespace ffmpegmanager {

// The class decides what follows: 0 and 2 have an encoder word in AppendEncoderWords, 1 has none,
// and -1 keeps the adapter out of the list.
int VendorClass(unsigned vendorId) {
  switch (vendorId) {
    case 0x1002:
    case 0x1022:
      return 1;
    case 0x10DE:
      return 0;
    case 0x163C:
    case 0x8086:
    case 0x8087:
      return 2;
    default:
      return -1;
  }
}

// A word is added only when the text does not hold it yet, so two adapters of one class add it
// once: classes 2, 0, 2 on an empty text add h264_qsv, then nvenc, then nothing.
void AppendEncoderWords(const std::vector<GpuAdapterInfo>& adapters, CString& encoders) {
  for (const GpuAdapterInfo& a : adapters) {
    if (a.vendor == 0 && encoders.Find(u"nvenc") < 0) encoders += u" nvenc ";
    if (a.vendor == 2 && encoders.Find(u"h264_qsv") < 0) encoders += u" h264_qsv ";
  }
}

}  // namespace ffmpegmanager

// Appends to the caller's list without clearing it and returns how many entries were added, which
// can be 0.
int CECFFmpegManager::DetectGpuEncoder(std::vector<GpuAdapterInfo>& adapters) {
  HMODULE dxgi = LoadLibraryW(u"dxgi.dll");
  if (dxgi == nullptr) return -1;
  auto create = reinterpret_cast<CreateFactoryFunction>(
      reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory")));
  IDXGIFactory* factory = nullptr;
  if (create == nullptr || FAILED(create(kIidFactory, reinterpret_cast<void**>(&factory))) ||
      factory == nullptr) {
    FreeLibrary(dxgi);
    return -1;
  }
  int added = 0;
  for (UINT i = 0;; ++i) {
    IDXGIAdapter* adapter = nullptr;
    HRESULT hr = factory->EnumAdapters(i, &adapter);
    // EnumAdapters answers kNotFound for the index after the last adapter. Another failure also
    // ends the loop, and the adapters found so far are kept.
    if (hr == kNotFound || FAILED(hr) || adapter == nullptr) break;
    DXGI_ADAPTER_DESC desc{};
    if (SUCCEEDED(adapter->GetDesc(&desc)) && desc.Description[0] != 0) {
      int vendor = ffmpegmanager::VendorClass(desc.VendorId);
      if (vendor >= 0) {
        adapters.push_back({UnicodeToUtf8(desc.Description).GetString(), vendor});
        ++added;
      }
    }
    adapter->Release();
  }
  factory->Release();
  return added;
}
