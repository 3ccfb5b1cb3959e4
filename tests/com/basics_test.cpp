// COM basics of the Win32 subset: GUID texts, start-up counting, BSTR,
// VARIANT and DispCallFunc.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "win32.h"

namespace {

// Exercises the COM runtime calls one group at a time: GUID parsing and printing, per-thread
// start-up counting, BSTR layout, VARIANT ownership and calls made through DispCallFunc. Both GUID
// tests compare against the constant kSample. Counted, Calc and two free functions act as targets,
// and their reference counts, return values or written outputs show what the runtime did to them.
constexpr GUID kSample = win32::GuidFromText("{186A8A2B-8AA1-4243-A4EC-D6081C0BFC67}");

TEST(Guid, CompileTimeTextAndComparisons) {
  static_assert(kSample.Data1 == 0x186A8A2B, "parsed at compile time");
  EXPECT_EQ(kSample.Data2, 0x8AA1);
  EXPECT_EQ(kSample.Data3, 0x4243);
  EXPECT_EQ(kSample.Data4[0], 0xA4);
  EXPECT_EQ(kSample.Data4[7], 0x67);
  constexpr GUID plain = win32::GuidFromText("186a8a2b-8aa1-4243-a4ec-d6081c0bfc67");
  EXPECT_TRUE(IsEqualGUID(kSample, plain));
  EXPECT_FALSE(kSample == GUID_NULL);
  EXPECT_TRUE(GUID_NULL < kSample);
  EXPECT_EQ(__uuidof(IUnknown).Data4[0], 0xC0);
  // Naming the pointer type gives the same id as naming the interface itself.
  EXPECT_TRUE(__uuidof(IDispatch*) == IID_IDispatch);
}

TEST(Guid, TextRoundTripAndRejects) {
  WCHAR text[39];
  // The text takes 38 characters: 32 digits, 4 hyphens and 2 braces. The terminator makes 39, so a
  // buffer of 38 gets nothing and the result is 0.
  EXPECT_EQ(StringFromGUID2(kSample, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{186A8A2B-8AA1-4243-A4EC-D6081C0BFC67}");
  EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
  GUID back{};
  EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_TRUE(back == kSample);
  EXPECT_EQ(IIDFromString(u"{186a8a2b-8aa1-4243-a4ec-d6081c0bfc67}", &back), S_OK);
  // Each text breaks one rule: empty, no braces, one digit short, a trailing character, a plus
  // sign in place of a hyphen, and G as a digit.
  for (const char16_t* bad :
       {u"", u"186A8A2B-8AA1-4243-A4EC-D6081C0BFC67", u"{186A8A2B-8AA1-4243-A4EC-D6081C0BFC6}",
        u"{186A8A2B-8AA1-4243-A4EC-D6081C0BFC67}x", u"{186A8A2B+8AA1-4243-A4EC-D6081C0BFC67}",
        u"{186A8A2B-8AA1-4243-A4EC-D6081C0BFCG7}"}) {
    EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING);
  }
  EXPECT_EQ(CLSIDFromString(nullptr, &back), CO_E_CLASSSTRING);
  // Malformed text has a different code here than in CLSIDFromString, which answers
  // CO_E_CLASSSTRING.
  EXPECT_EQ(IIDFromString(u"{}", &back), E_INVALIDARG);
}

TEST(Startup, CountedPerThreadWithOneModel) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE is still a success and counts, so it needs its own uninitialise call. The refused
  // change of model on the next line adds no count.
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK)
        << "another thread starts afresh";
    CoUninitialize();
  }).join();
  // Two calls undo the two successful start-ups above. With one left over, the multithreaded
  // request that follows would be refused again with RPC_E_CHANGED_MODE.
  OleUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "fully undone";
  CoUninitialize();

  INITCOMMONCONTROLSEX icc{sizeof icc, 0x6FF};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  Gdiplus::GdiplusStartupInput in;
  ULONG_PTR token = 0;
  EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &in, nullptr), Gdiplus::Ok);
  EXPECT_NE(token, 0u);
  Gdiplus::GdiplusShutdown(token);
  // Only the version differs from the start-up that succeeded, so the refusal comes from that
  // field.
  in.GdiplusVersion = 2;
  EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &in, nullptr), Gdiplus::InvalidParameter);
}

TEST(Bstr, LengthPrefixAndTerminator) {
  BSTR s = SysAllocString(u"hello");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  uint32_t prefix = 0;
  // The byte count sits in the four bytes before the text: 5 characters of 2 bytes give 10. The
  // terminator is not counted.
  std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(s[5], 0);
  // The string may move, so the call takes the address of s and later lines must use the updated
  // pointer.
  EXPECT_TRUE(SysReAllocString(&s, u"hi"));
  EXPECT_EQ(SysStringLen(s), 2u);
  SysFreeString(s);
  // An odd byte count is kept as given, while the character count rounds down: 3 / 2 = 1. A zero
  // still follows the third byte.
  BSTR odd = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(reinterpret_cast<char*>(odd)[3], 0);
  SysFreeString(odd);
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(SysStringLen(zeroed), 3u);
  EXPECT_EQ(zeroed[0], 0);
  SysFreeString(zeroed);
  // A null BSTR counts as an empty string: its length is 0 and freeing it does nothing.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

// Counts references but never deletes itself, so a test can keep it on the stack. The count starts
// at 1 for the test's own hold; anything above that belongs to a VARIANT.
struct Counted : IUnknown {
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(Variant, ClearAndCopyOwnWhatTheyHold) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  EXPECT_EQ(a.vt, VT_EMPTY);
  a.vt = VT_BSTR;
  a.bstrVal = SysAllocString(u"text");
  EXPECT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(SysStringLen(b.bstrVal), 4u);
  Counted c;
  VARIANT u;
  VariantInit(&u);
  u.vt = VT_UNKNOWN;
  u.punkVal = &c;
  // Storing the pointer by hand takes no reference. This AddRef supplies the one that
  // VariantClear(&u) gives back later.
  c.AddRef();
  EXPECT_EQ(VariantCopy(&b, &u), S_OK) << "the old BSTR of b is freed first";
  // One reference for the test, one for u and one for the copy in b make 3; each clear below takes
  // one away.
  EXPECT_EQ(c.refs, 3u);
  EXPECT_EQ(VariantClear(&b), S_OK);
  EXPECT_EQ(c.refs, 2u);
  EXPECT_EQ(VariantClear(&u), S_OK);
  EXPECT_EQ(c.refs, 1u);
  EXPECT_EQ(u.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(&a), S_OK);
  VARIANT arr;
  VariantInit(&arr);
  arr.vt = VT_ARRAY | VT_I4;
  EXPECT_EQ(VariantCopy(&b, &arr), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

// Functions and an interface for DispCallFunc.
HRESULT Sum4(unsigned a, unsigned b, unsigned c, IUnknown* d) {
  // The extra 1000 proves that the pointer argument arrived: 1 + 2 + 3 + 1000 = 1006.
  return static_cast<HRESULT>(a + b + c + (d ? 1000 : 0));
}
long long Wide(signed char a, short b, int c, long long d) { return a + b + c + d; }

struct ICalc : IUnknown {
  STDMETHOD(Twice)(int v, int* out) PURE;
};
struct Calc : ICalc {
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Twice(int v, int* out) override {
    *out = 2 * v;
    // Differs from S_OK so that the method's own result, stored in r, can be told apart from the
    // S_OK of DispCallFunc.
    return S_FALSE;
  }
};

TEST(DispCallFunc, CallsFunctionsAndVtableSlots) {
  VARIANT args[4];
  for (auto& v : args) VariantInit(&v);
  args[0].vt = VT_UI4, args[0].ulVal = 1;
  args[1].vt = VT_UI4, args[1].ulVal = 2;
  args[2].vt = VT_UI4, args[2].ulVal = 3;
  Counted unk;
  args[3].vt = VT_UNKNOWN, args[3].punkVal = &unk;
  // Arguments go in declaration order, through an array of pointers, with the types in a parallel
  // array. DISPPARAMS, in contrast, wants the last argument first.
  VARIANTARG* p[4] = {&args[0], &args[1], &args[2], &args[3]};
  VARTYPE types[4] = {VT_UI4, VT_UI4, VT_UI4, VT_UNKNOWN};
  VARIANT r;
  // With a null instance the second parameter is a function address; with an object it is a byte
  // offset into the vtable.
  EXPECT_EQ(
      DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&Sum4), CC_STDCALL, VT_I4, 4, types, p, &r),
      S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 1006);

  // Narrow types are widened with their sign.
  args[0].vt = VT_I1, args[0].cVal = -1;
  args[1].vt = VT_I2, args[1].iVal = -2;
  args[2].vt = VT_I4, args[2].lVal = -3;
  args[3].vt = VT_I8, args[3].llVal = 1LL << 40;
  VARTYPE wide[4] = {VT_I1, VT_I2, VT_I4, VT_I8};
  EXPECT_EQ(
      DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&Wide), CC_CDECL, VT_I8, 4, wide, p, &r),
      S_OK);
  // -1 - 2 - 3 gives -6. A sum beyond 32 bits also shows that neither the last argument nor the
  // result is cut short.
  EXPECT_EQ(r.llVal, (1LL << 40) - 6);

  // A vtable slot: Twice is the fourth (byte offset 3 * 8).
  Calc calc;
  int out = 0;
  VARIANT a0, a1;
  VariantInit(&a0);
  VariantInit(&a1);
  a0.vt = VT_I4, a0.lVal = 21;
  // The pointer itself is the argument, so Twice writes straight into out: 2 * 21 = 42.
  a1.vt = VT_BYREF | VT_I4, a1.plVal = &out;
  VARIANTARG* q[2] = {&a0, &a1};
  VARTYPE qt[2] = {VT_I4, VT_BYREF | VT_I4};
  EXPECT_EQ(DispCallFunc(static_cast<ICalc*>(&calc), 3 * sizeof(void*), CC_STDCALL, VT_ERROR, 2, qt,
                         q, &r),
            S_OK);
  EXPECT_EQ(out, 42);
  EXPECT_EQ(r.scode, S_FALSE);

  // Types that are not passed in a register word, and bad requests.
  VARTYPE fl[1] = {VT_R8};
  EXPECT_EQ(
      DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&Sum4), CC_STDCALL, VT_I4, 1, fl, p, &r),
      DISP_E_BADVARTYPE);
  // A floating result type is refused just like a floating argument, even with no arguments at
  // all.
  EXPECT_EQ(DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&Sum4), CC_STDCALL, VT_R8, 0, nullptr,
                         nullptr, &r),
            DISP_E_BADVARTYPE);
  EXPECT_EQ(DispCallFunc(nullptr, 0, CC_STDCALL, VT_EMPTY, 0, nullptr, nullptr, &r), E_INVALIDARG);
  // The arrays hold four entries, so this relies on the count of 20 being rejected before they are
  // read.
  EXPECT_EQ(DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&Sum4), CC_STDCALL, VT_I4, 20, types,
                         p, &r),
            DISP_E_BADPARAMCOUNT);
}

}  // namespace
