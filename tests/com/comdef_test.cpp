// The compiler's COM support classes: raising through _com_error, the
// smart pointer's conversions, and the shared BSTR holder.
#include "comdef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives smart pointers through copying, querying and failure, and checks that BSTR holders share
// text until one of them changes. The interfaces get ids, the ids feed the smart pointer types,
// and a stack object answers one interface while refusing the other. In the pointer test each
// expected count builds on the pointers still in scope, so the order of its statements matters.
struct IPing : IUnknown {
  STDMETHOD_(int, Ping)() PURE;
};
struct IPong : IUnknown {
  STDMETHOD_(int, Pong)() PURE;
};

}  // namespace

// The ids must be declared before the typedefs below, which read them through __uuidof.
DECLARE_UUIDOF(IPing, "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F")
DECLARE_UUIDOF(IPong, "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E60")

namespace {

_COM_SMARTPTR_TYPEDEF(IPing, __uuidof(IPing));
_COM_SMARTPTR_TYPEDEF(IPong, __uuidof(IPong));
_COM_SMARTPTR_TYPEDEF(IDispatch, __uuidof(IDispatch));

// Answers IPing and IUnknown; IPong fails with an error other than E_NOINTERFACE.
class Pinger : public IPing {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid == __uuidof(IPong)) return E_ACCESSDENIED;
    if (riid != __uuidof(IPing) && riid != __uuidof(IUnknown)) return E_NOINTERFACE;
    *out = static_cast<IPing*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP_(int) Ping() override { return 3; }
  // Starts at 0, so the count equals the number of smart pointers holding the object. Release
  // never deletes, because the object lives on the stack.
  ULONG refs = 0;
};

TEST(ComPtrT, CountsAndRaises) {
  Pinger p;
  {
    IPingPtr a(&p);
    EXPECT_EQ(p.refs, 1u);
    IPingPtr b = a;
    EXPECT_EQ(p.refs, 2u);
    EXPECT_EQ(b->Ping(), 3);
    IUnknown* unk = &p;
    // Converting from another interface queries for IPing and keeps the one reference that the
    // query returns, so the count goes from 2 to 3.
    IPingPtr fromUnknown = unk;
    EXPECT_EQ(p.refs, 3u);
    // An optional interface that is absent gives a null pointer ...
    IDispatchPtr none(unk);
    EXPECT_FALSE(none);
    // ... any other failure raises.
    try {
      IPongPtr pong(unk);
      FAIL() << "no error raised";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_ACCESSDENIED);
      EXPECT_EQ(std::u16string(e.ErrorMessage()), u"Access is denied.");
    }
    try {
      // The arrow operator on an empty pointer raises E_POINTER before any call is made.
      none->Invoke(0, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr);
      FAIL() << "no error raised";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_POINTER);
    }
    IPing** slot = &b;
    EXPECT_EQ(*slot, nullptr) << "taking the address lets go of the old reference";
    EXPECT_EQ(p.refs, 2u);
  }
  EXPECT_EQ(p.refs, 0u);
  EXPECT_EQ(std::u16string(_com_error(0x80041234).ErrorMessage()), u"Unknown error 0x80041234");
  // Codes of FACILITY_ITF carry the 16-bit value above 0x200: 0x205 - 0x200 = 5.
  EXPECT_EQ(_com_error(MAKE_HRESULT(1, FACILITY_ITF, 0x205)).WCode(), 5);
}

TEST(BstrT, SharesTextBetweenCopies) {
  _bstr_t a(u"hello");
  _bstr_t b = a;
  EXPECT_EQ(a.GetBSTR(), b.GetBSTR()) << "copies share one BSTR";
  EXPECT_EQ(a.length(), 5u);
  // Appending gives b a text of its own, so a still reads "hello".
  b += _bstr_t(" world");
  EXPECT_NE(a.GetBSTR(), b.GetBSTR());
  EXPECT_EQ(std::string(static_cast<const char*>(b)), "hello world");
  EXPECT_TRUE(a == _bstr_t(u"hello"));
  EXPECT_TRUE(a != b);
  BSTR copy = a.copy();
  EXPECT_EQ(SysStringLen(copy), 5u);
  // Passing false makes owner take over the string without copying it. Detach then hands it back,
  // leaving the test to free it once.
  _bstr_t owner(copy, false);
  EXPECT_EQ(owner.GetBSTR(), copy);
  BSTR back = owner.Detach();
  EXPECT_EQ(back, copy);
  SysFreeString(back);
  _bstr_t empty;
  EXPECT_TRUE(!empty);
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_EQ(static_cast<const OLECHAR*>(empty), nullptr);
}

}  // namespace
