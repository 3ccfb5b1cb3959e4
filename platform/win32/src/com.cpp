// COM and automation basics: GUID texts, per-thread COM start-up, task
// memory, BSTR, VARIANT and DispCallFunc.
#include "win32/com.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// ---- GUID texts ----------------------------------------------------------------

int HexValue(char16_t c) {
  // Both letter cases are accepted. The result -1 lets ReadHex tell a bad character from the digit
  // 0.
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads exactly `digits` characters, most significant first, and sets *out only when all of them
// are hex. "1A" gives 1, then 1 * 16 + 10 = 26. Callers ask for at most 8 digits, so the value
// fits in 32 bits.
bool ReadHex(const char16_t* s, int digits, unsigned long* out) {
  unsigned long v = 0;
  for (int i = 0; i < digits; ++i) {
    int h = HexValue(s[i]);
    if (h < 0) return false;
    v = v * 16 + static_cast<unsigned long>(h);
  }
  *out = v;
  return true;
}

// ParseBraced: "{8-4-4-4-12}" exactly, nothing after it.
bool ParseBraced(LPCWSTR t, GUID* g) {
  if (!t || !g) return false;
  // Makes sure that 38 characters exist before fixed positions are indexed. A shorter text stops
  // the loop at its own NUL, so nothing behind it is read, and t[38] below is at worst the
  // terminator.
  for (int i = 0; i < 38; ++i)
    if (!t[i]) return false;
  if (t[0] != u'{' || t[37] != u'}' || t[38] != 0) return false;
  if (t[9] != u'-' || t[14] != u'-' || t[19] != u'-' || t[24] != u'-') return false;
  unsigned long v = 0;
  // The fields are gathered in a local, so the caller's GUID stays as it was when a later group
  // turns out to be malformed.
  GUID r{};
  if (!ReadHex(t + 1, 8, &v)) return false;
  r.Data1 = static_cast<DWORD>(v);
  if (!ReadHex(t + 10, 4, &v)) return false;
  r.Data2 = static_cast<WORD>(v);
  if (!ReadHex(t + 15, 4, &v)) return false;
  r.Data3 = static_cast<WORD>(v);
  // Start of each two-digit byte: 20 and 22 form the fourth group, the dash at 24 is skipped, and
  // 25 to 35 form the last group.
  static const int pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(t + pos[i], 2, &v)) return false;
    r.Data4[i] = static_cast<BYTE>(v);
  }
  *g = r;
  return true;
}

// ---- COM start-up ----------------------------------------------------------------

struct ComThread {
  // Successful start-ups on this thread that are not yet balanced by CoUninitialize. `model` has a
  // meaning only while this is above 0.
  int count = 0;
  DWORD model = 0;
};
thread_local ComThread t_com;

// ---- BSTR -------------------------------------------------------------------------

// A BSTR block: the 4-byte byte count, the text, then two NUL bytes (three
// when the count is odd, so that the text always ends on a whole NUL unit).
BSTR AllocBytes(const void* data, UINT bytes) {
  // The limit keeps the sum of prefix, text and terminator below from wrapping.
  if (bytes > 0x7FFFFFF0u) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + 3));
  if (!block) return nullptr;
  uint32_t n = bytes;
  std::memcpy(block, &n, sizeof n);
  unsigned char* text = block + sizeof n;
  if (data)
    std::memcpy(text, data, bytes);
  else
    std::memset(text, 0, bytes);
  // Three zeros are written whatever the count. With 3 text bytes the zeros sit at 3, 4 and 5: the
  // first completes the last unit and the other two form the NUL unit.
  text[bytes] = text[bytes + 1] = text[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(text);
}

// Steps back over the byte count to the pointer that malloc returned. The text must come from
// AllocBytes and must not be null, so callers test for null first.
unsigned char* BlockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - 4; }

// ---- DispCallFunc -------------------------------------------------------------------

constexpr UINT kMaxCallArgs = 17;  // 16 arguments and the instance

// Ignores its index. Expanding it over a pack of N indices yields N parameters of type uintptr_t,
// which is how CallWith spells a function type of any length.
template <size_t>
using Word = uintptr_t;

template <size_t... I>
uintptr_t CallWith(uintptr_t fn, const uintptr_t* a, std::index_sequence<I...>) {
  using F = uintptr_t (*)(Word<I>...);
  return reinterpret_cast<F>(fn)(a[I]...);
}

// Builds a table with one caller per argument count, from 0 up to the pack's last index, and picks
// entry n. The arity of a C++ call is fixed at compile time, hence one instantiation for each
// count. n must be inside the table.
template <size_t... N>
uintptr_t CallCount(uintptr_t fn, const uintptr_t* a, size_t n, std::index_sequence<N...>) {
  using Caller = uintptr_t (*)(uintptr_t, const uintptr_t*);
  static const Caller table[] = {[](uintptr_t f, const uintptr_t* v) {
    // Here N is a single count from the pack: for N = 3 the inner sequence is 0, 1, 2 and the call
    // becomes f(v[0], v[1], v[2]).
    return CallWith(f, v, std::make_index_sequence<N>());
  }...};
  return table[n](fn, a);
}

// ArgumentWord: the variant's value read as `type`, widened to a register
// word as the calling convention passes it; false for types not passed in one.
bool ArgumentWord(VARTYPE type, const VARIANTARG& v, uintptr_t* word) {
  // A by-reference argument is a plain pointer whatever its base type, so the flag is tested
  // before the switch, where the combined value would match no case.
  if (type & VT_BYREF) {
    *word = reinterpret_cast<uintptr_t>(v.byref);
    return true;
  }
  // Signed types go through intptr_t to be sign-extended and unsigned ones are zero-extended: a
  // VT_I1 of -1 becomes a word of all ones, a VT_UI1 of 255 stays 255.
  switch (type) {
    case VT_I1:
      *word = static_cast<uintptr_t>(static_cast<intptr_t>(v.cVal));
      return true;
    case VT_UI1:
      *word = v.bVal;
      return true;
    case VT_I2:
    case VT_BOOL:
      *word = static_cast<uintptr_t>(static_cast<intptr_t>(v.iVal));
      return true;
    case VT_UI2:
      *word = v.uiVal;
      return true;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
    case VT_HRESULT:
      *word = static_cast<uintptr_t>(static_cast<intptr_t>(v.lVal));
      return true;
    case VT_UI4:
    case VT_UINT:
      *word = v.ulVal;
      return true;
    case VT_I8:
    case VT_UI8:
    case VT_INT_PTR:
    case VT_UINT_PTR:
      *word = static_cast<uintptr_t>(v.ullVal);
      return true;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_PTR:
      *word = reinterpret_cast<uintptr_t>(v.byref);
      return true;
    // Types without a case, such as the floating-point VT_R8, are refused here, and DispCallFunc
    // then makes no call.
    default:
      return false;
  }
}

// StoreResult: the returned register word as a variant of `type`.
bool StoreResult(VARTYPE type, uintptr_t word, VARIANT* r) {
  // Overwrites whatever *r held without releasing it. For VT_EMPTY and VT_VOID this is all that
  // happens, and the variant stays VT_EMPTY.
  VariantInit(r);
  switch (type) {
    case VT_EMPTY:
    case VT_VOID:
      return true;
    case VT_I1:
      r->cVal = static_cast<CHAR>(word);
      break;
    case VT_UI1:
      r->bVal = static_cast<BYTE>(word);
      break;
    case VT_I2:
    case VT_BOOL:
      r->iVal = static_cast<short>(word);
      break;
    case VT_UI2:
      r->uiVal = static_cast<WORD>(word);
      break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
    case VT_HRESULT:
      // Only the low 32 bits are kept, because a 32-bit return value does not define the upper
      // half of the register.
      r->lVal = static_cast<LONG>(static_cast<uint32_t>(word));
      break;
    case VT_UI4:
    case VT_UINT:
      r->ulVal = static_cast<ULONG>(word);
      break;
    case VT_I8:
    case VT_UI8:
    case VT_INT_PTR:
    case VT_UINT_PTR:
      r->ullVal = word;
      break;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_PTR:
      r->byref = reinterpret_cast<PVOID>(word);
      break;
    default:
      // A type with VT_BYREF set matches no case above, so it arrives here and is stored as a
      // pointer. Other unknown types fail with vt still VT_EMPTY.
      if (!(type & VT_BYREF)) return false;
      r->byref = reinterpret_cast<PVOID>(word);
      break;
  }
  r->vt = type;
  return true;
}

}  // namespace

// ---- GUIDs -----------------------------------------------------------------------------

int StringFromGUID2(REFGUID g, LPWSTR buffer, int cch) {
  // 38 characters and the NUL. The returned count includes the NUL, so success gives 39 and 0
  // means that nothing was written.
  if (!buffer || cch < 39) return 0;
  static const char16_t hex[] = u"0123456789ABCDEF";
  int p = 0;
  // Writes the highest digit first: for v = 0x1A and 2 digits, i = 1 picks '1' and i = 0 picks
  // 'A'. Leading zeros are kept, which gives every group its fixed width.
  auto put = [&](unsigned long v, int digits) {
    for (int i = digits - 1; i >= 0; --i) buffer[p++] = hex[(v >> (4 * i)) & 0xF];
  };
  buffer[p++] = u'{';
  put(g.Data1, 8);
  buffer[p++] = u'-';
  put(g.Data2, 4);
  buffer[p++] = u'-';
  put(g.Data3, 4);
  buffer[p++] = u'-';
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  buffer[p++] = u'-';
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  buffer[p++] = u'}';
  buffer[p++] = 0;
  return p;
}

// Accepts the braced form only; any other text, null included, gives CO_E_CLASSSTRING and leaves
// *clsid untouched.
HRESULT CLSIDFromString(LPCWSTR text, LPCLSID clsid) {
  if (!clsid) return E_INVALIDARG;
  return ParseBraced(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

// Same parsing as CLSIDFromString, but a malformed text is reported as E_INVALIDARG.
HRESULT IIDFromString(LPCWSTR text, LPIID iid) {
  if (!iid) return E_INVALIDARG;
  return ParseBraced(text, iid) ? S_OK : E_INVALIDARG;
}

// ---- start-up -----------------------------------------------------------------------------

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  // Only the apartment bit takes part in the comparison below; other flags in coInit have no
  // effect.
  const DWORD model = coInit & COINIT_APARTMENTTHREADED;
  if (t_com.count > 0) {
    // A refused call does not raise the count, so it must not be paired with a CoUninitialize.
    // S_FALSE below does count and needs its pair.
    if (t_com.model != model) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
  }
  t_com.model = model;
  t_com.count = 1;
  return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Surplus calls are ignored, so the count cannot go negative. Once it is back at 0 the thread
  // may start again with the other model.
  if (t_com.count > 0) --t_com.count;
}

// Uses the same per-thread count as CoInitializeEx, so it fails with RPC_E_CHANGED_MODE on a
// thread already started without the apartment bit.
HRESULT OleInitialize(LPVOID reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void OleUninitialize() { CoUninitialize(); }

// A request for 0 bytes becomes 1, so null always means failure. In the realloc below it also
// keeps a size of 0 from acting as a free.
LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }
LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes) {
  return std::realloc(memory, bytes ? bytes : 1);
}
// CoTaskMemFree (std::free) lives with the known folders, its first user.

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  // Only the pointer and the structure size decide the result.
  if (!controls || controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  return TRUE;
}

namespace Gdiplus {
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output) {
  if (!token || !input || input->GdiplusVersion != 1) return InvalidParameter;
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  // Tokens are running numbers that start at 1.
  static ULONG_PTR next = 0;
  *token = ++next;
  if (output) *output = GdiplusStartupOutput{nullptr, nullptr};
  return Ok;
}
void GdiplusShutdown(ULONG_PTR) {}
}  // namespace Gdiplus

// ---- BSTR ------------------------------------------------------------------------------------

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  // Counted in units: 0x3FFFFFF0 * 2 is 0x7FFFFFE0, which fits in UINT and stays under the limit
  // of AllocBytes.
  if (n > 0x3FFFFFF0u) return nullptr;
  return AllocBytes(text, static_cast<UINT>(n * sizeof(OLECHAR)));
}

// The length alone decides how much is copied, so NULs inside the text are kept and `text` must
// have that many readable units. A null text gives a zero-filled string of that length.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > 0x3FFFFFF0u) return nullptr;
  return AllocBytes(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

// The length is in bytes and may be odd; nothing is converted.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) { return AllocBytes(bytes, length); }

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  // The new string is made before the old one is freed, so `text` may point into *target, and a
  // failed allocation leaves *target valid. A null text becomes an empty string, not a null one.
  BSTR n = SysAllocString(text ? text : u"");
  if (!n) return FALSE;
  SysFreeString(*target);
  *target = n;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  BSTR n = SysAllocStringLen(text, length);
  if (!n) return FALSE;
  SysFreeString(*target);
  *target = n;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text) std::free(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t n = 0;
  // The length comes from the prefix, not from a search for NUL, so embedded NULs count.
  std::memcpy(&n, BlockOf(text), sizeof n);
  return n;
}

// Rounds down: a string of 5 bytes has 2 whole units.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / static_cast<UINT>(sizeof(OLECHAR)); }

// ---- VARIANT ------------------------------------------------------------------------------------

void VariantInit(VARIANTARG* v) {
  // Does not release an old value; a variant that owns something needs VariantClear instead.
  if (!v) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->ullVal = 0;
}

HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  const VARTYPE t = v->vt;
  // A by-reference variant only points at someone else's value, so nothing is freed and the
  // variant is just emptied.
  if (!(t & VT_BYREF)) {
    switch (t & VT_TYPEMASK) {
      case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
      default:
        break;
    }
    if ((t & VT_ARRAY) || (t & VT_TYPEMASK) == VT_VARIANT || (t & VT_TYPEMASK) == VT_DECIMAL)
      return DISP_E_BADVARTYPE;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Without this test, clearing dest would destroy the source before it is copied.
  if (dest == src) return S_OK;
  const VARTYPE t = src->vt;
  // Refused before dest is touched, so dest keeps its value in this case.
  if (!(t & VT_BYREF) &&
      ((t & VT_ARRAY) || (t & VT_TYPEMASK) == VT_VARIANT || (t & VT_TYPEMASK) == VT_DECIMAL))
    return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  VARIANT copy = *src;
  // The bitwise copy shares its pointers with src. An owned BSTR is therefore duplicated and an
  // interface gets one more reference; by-reference variants do not match these exact types and
  // keep sharing.
  if (t == VT_BSTR && src->bstrVal) {
    // Copying by byte length keeps embedded NULs and an odd last byte.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal),
                                         SysStringByteLen(src->bstrVal));
    // dest has been cleared by now, so it is VT_EMPTY after this failure.
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if ((t == VT_DISPATCH || t == VT_UNKNOWN) && src->punkVal) {
    src->punkVal->AddRef();
  }
  *dest = copy;
  return S_OK;
}

// ---- DispCallFunc
// --------------------------------------------------------------------------------

HRESULT DispCallFunc(void* instance, ULONG_PTR offset, CALLCONV, VARTYPE vtReturn, UINT count,
                     VARTYPE* types, VARIANTARG** args, VARIANT* result) {
  if (count > 0 && (!types || !args)) return E_INVALIDARG;
  const UINT first = instance ? 1 : 0;
  if (count + first > kMaxCallArgs) return DISP_E_BADPARAMCOUNT;
  uintptr_t words[kMaxCallArgs] = {};
  // Without an instance, `offset` is itself the address of the function to call.
  uintptr_t fn = offset;
  if (instance) {
    // With an instance, `offset` is a byte offset into its vtable and must fall on a slot: with
    // 8-byte pointers, 24 selects slot 3. The instance is then passed as the first argument.
    if (offset % sizeof(void*) != 0) return E_INVALIDARG;
    const uintptr_t* vtable = *static_cast<uintptr_t* const*>(instance);
    fn = vtable[offset / sizeof(void*)];
    words[0] = reinterpret_cast<uintptr_t>(instance);
  }
  if (!fn) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) {
    if (!args[i] || !ArgumentWord(types[i], *args[i], &words[first + i])) return DISP_E_BADVARTYPE;
  }
  VARIANT probe;
  // Tries the return type with a dummy word first, so that an unsupported type is reported before
  // the callee has run and had its effects.
  if (!StoreResult(vtReturn, 0, &probe)) return DISP_E_BADVARTYPE;
  uintptr_t r = CallCount(fn, words, count + first, std::make_index_sequence<kMaxCallArgs + 1>());
  // S_OK says only that the call was made; an HRESULT returned by the callee ends up in `result`.
  // The old contents of `result` are not released.
  if (result) StoreResult(vtReturn, r, result);
  return S_OK;
}
