// atlbase.h: counted pointers, BSTR and VARIANT holders, critical-section locks.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "atlbase.h"

namespace {

// Checks that the holders of atlbase.h keep ownership straight for COM pointers, BSTR text,
// variants and critical sections, and then the code page conversions of atlconv.h. Two small
// interfaces are implemented by one object with a public count, so a test can read the count after
// every copy, move or hand-over. That object lives on the stack, and the holders sit in an inner
// block so that the count can still be read once they are gone.
struct IWidget : IUnknown {
  STDMETHOD_(int, Value)() PURE;
};
struct IGadget : IUnknown {
  STDMETHOD_(int, Size)() PURE;
};

}  // namespace

// These ids are what __uuidof compares in Thing, so they have to be declared before it. They
// differ only in the last digit, and one is written with braces and one without, so both spellings
// are in use.
DECLARE_UUIDOF(IWidget, "6B2A3C1D-0E4F-4A5B-9C8D-7E6F5A4B3C2D")
DECLARE_UUIDOF(IGadget, "{6B2A3C1D-0E4F-4A5B-9C8D-7E6F5A4B3C2E}")

namespace {

// A hand-written object with two interfaces and a visible count.
class Thing : public IWidget, public IGadget {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // The object contains two IUnknown bases. COM identity needs the same pointer for each
    // IUnknown query, so the answer goes through IWidget every time.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IWidget))
      *out = static_cast<IWidget*>(this);
    else if (riid == __uuidof(IGadget))
      *out = static_cast<IGadget*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // A successful query hands the caller a reference of its own, which the caller has to release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Does not delete the object at zero, since the tests keep it on the stack. It only sets the
  // flag, if there is one.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs;
    if (r == 0 && deleted) *deleted = true;
    return r;
  }
  STDMETHODIMP_(int) Value() override { return 42; }
  STDMETHODIMP_(int) Size() override { return 7; }
  // Starts at 0 and not 1, so the first holder brings it to 1 and the last one to go brings it
  // back to 0.
  ULONG refs = 0;
  bool* deleted = nullptr;
};

TEST(ComPtr, CountsEveryCopyAndReleasesOnScopeEnd) {
  Thing t;
  bool gone = false;
  t.deleted = &gone;
  {
    CComPtr<IWidget> a(&t);
    EXPECT_EQ(t.refs, 1u);
    CComPtr<IWidget> b = a;
    EXPECT_EQ(t.refs, 2u);
    // A move passes the reference on: the count stays at 2 and the source ends up empty.
    CComPtr<IWidget> c(std::move(b));
    EXPECT_EQ(t.refs, 2u);
    EXPECT_FALSE(b);
    EXPECT_EQ(c->Value(), 42);
    c = nullptr;
    EXPECT_EQ(t.refs, 1u);
    a = a;  // self-assignment keeps the count
    EXPECT_EQ(t.refs, 1u);
    IWidget* raw = nullptr;
    // The copy carries its own reference, so the plain pointer needs the explicit Release below.
    EXPECT_EQ(a.CopyTo(&raw), S_OK);
    EXPECT_EQ(t.refs, 2u);
    raw->Release();
    // Detach gives the pointer up without a Release, and Attach takes it back without an AddRef.
    // The count stays at 1 throughout.
    IWidget* detached = a.Detach();
    EXPECT_EQ(t.refs, 1u);
    EXPECT_FALSE(a);
    a.Attach(detached);
    EXPECT_EQ(t.refs, 1u);
    EXPECT_EQ(a.CopyTo(nullptr), E_POINTER);
  }
  EXPECT_EQ(t.refs, 0u);
  EXPECT_TRUE(gone);
}

TEST(ComPtr, QueryInterfaceAndIdentity) {
  Thing t;
  {
    CComPtr<IWidget> w(&t);
    CComPtr<IGadget> g;
    EXPECT_EQ(w.QueryInterface(&g), S_OK);
    EXPECT_EQ(g->Size(), 7);
    EXPECT_EQ(t.refs, 2u);
    // The two pointers address different bases of the object, so comparing them directly would not
    // do. The comparison goes through IUnknown.
    EXPECT_TRUE(w.IsEqualObject(g));
    CComQIPtr<IGadget> q(static_cast<IUnknown*>(w.p));
    EXPECT_TRUE(q);
    EXPECT_EQ(t.refs, 3u);
    CComQIPtr<IUnknown> identity(g.p);
    EXPECT_EQ(identity.p, static_cast<IUnknown*>(static_cast<IWidget*>(&t)));
    CComPtr<IDispatch> none;
    EXPECT_EQ(w.QueryInterface(&none), E_NOINTERFACE);
    EXPECT_FALSE(none);
    CComPtr<IWidget> empty;
    // g still holds its reference here. The final count of 0 shows that the failed query did not
    // overwrite g.p, which would have lost that reference.
    EXPECT_EQ(empty.QueryInterface(&g.p), E_POINTER);
  }
  EXPECT_EQ(t.refs, 0u);
}

TEST(ComBSTR, OwnsAndCopiesText) {
  CComBSTR empty;
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_TRUE(empty == u"");
  CComBSTR a(u"abc");
  EXPECT_EQ(a.Length(), 3u);
  EXPECT_EQ(a.ByteLength(), 6u);
  EXPECT_EQ(SysStringLen(a), 3u);
  CComBSTR b = a;
  EXPECT_NE(b.m_str, a.m_str);
  EXPECT_TRUE(a == b);
  b += u"de";
  // Only one character of the three is taken, which is why the result ends in "f".
  b.Append(u"fgh", 1);
  EXPECT_TRUE(b == u"abcdef");
  EXPECT_TRUE(b != a);
  // A number gives a length and not text: four characters, the first of them zero.
  CComBSTR n(4);
  EXPECT_EQ(n.Length(), 4u);
  EXPECT_EQ(n.m_str[0], 0);
  // Narrow text is read as UTF-8: three bytes become one UTF-16 unit.
  CComBSTR utf("\xe4\xbd\xa0");  // one CJK character in UTF-8
  EXPECT_EQ(utf.Length(), 1u);
  EXPECT_EQ(utf.m_str[0], 0x4f60);
  BSTR out = nullptr;
  // Makes a separate string that the caller has to free.
  EXPECT_EQ(a.CopyTo(&out), S_OK);
  EXPECT_EQ(SysStringLen(out), 3u);
  SysFreeString(out);
  BSTR d = a.Detach();
  EXPECT_EQ(a.m_str, nullptr);
  a.Attach(d);
  EXPECT_EQ(a.Length(), 3u);
  // Embedded NULs count: the length is stored, not searched.
  CComBSTR withNul(3, u"a\0b");
  EXPECT_EQ(withNul.Length(), 3u);
  EXPECT_FALSE(withNul == u"a");
}

TEST(ComVariant, TypesCopiesAndReferences) {
  struct Case {
    CComVariant v;
    VARTYPE vt;
  };
  std::vector<Case> cases;
  cases.push_back({CComVariant(5), VT_I4});
  cases.push_back({CComVariant(5u), VT_UI4});
  cases.push_back({CComVariant(true), VT_BOOL});
  cases.push_back({CComVariant(static_cast<BYTE>(1)), VT_UI1});
  cases.push_back({CComVariant(static_cast<short>(1)), VT_I2});
  cases.push_back({CComVariant(2.5), VT_R8});
  cases.push_back({CComVariant(1.5f), VT_R4});
  cases.push_back({CComVariant(static_cast<LONGLONG>(1) << 40), VT_I8});
  cases.push_back({CComVariant(u"text"), VT_BSTR});
  for (const auto& c : cases) EXPECT_EQ(c.v.vt, c.vt);
  // VARIANT_TRUE is -1, so a plain 1 would not compare equal.
  EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);

  CComVariant s(u"text");
  CComVariant copy(s);
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  EXPECT_TRUE(copy == s);
  EXPECT_TRUE(CComVariant(3) != CComVariant(4));
  EXPECT_TRUE(CComVariant(3) != CComVariant(3u)) << "types differ";
  BSTR text = nullptr;
  EXPECT_EQ(s.CopyTo(&text), S_OK);
  EXPECT_EQ(SysStringLen(text), 4u);
  SysFreeString(text);
  EXPECT_EQ(CComVariant(1).CopyTo(&text), DISP_E_TYPEMISMATCH);

  Thing t;
  {
    // Casting by way of IWidget picks one of the two IUnknown bases; a direct cast would be
    // ambiguous and would not compile.
    CComVariant u(static_cast<IUnknown*>(static_cast<IWidget*>(&t)));
    EXPECT_EQ(u.vt, VT_UNKNOWN);
    EXPECT_EQ(t.refs, 1u);
    CComVariant u2 = u;
    EXPECT_EQ(t.refs, 2u);
    // Assigning a number first releases the interface held before, so the count falls back to 1.
    u2 = 7;
    EXPECT_EQ(t.refs, 1u);
    EXPECT_EQ(u2.vt, VT_I4);
    VARIANT raw;
    VariantInit(&raw);
    EXPECT_EQ(u.Detach(&raw), S_OK);
    EXPECT_EQ(u.vt, VT_EMPTY);
    EXPECT_EQ(t.refs, 1u);
    CComVariant back;
    // The reference moves to raw and back without being counted, and the side that gives it up is
    // left VT_EMPTY, so it is never released twice.
    EXPECT_EQ(back.Attach(&raw), S_OK);
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(t.refs, 1u);
  }
  EXPECT_EQ(t.refs, 0u);
}

TEST(CriticalSection, LocksKeepThreadsApart) {
  CComAutoCriticalSection cs;
  CRITICAL_SECTION raw;
  InitializeCriticalSection(&raw);
  // Plain numbers, each under its own lock. Four threads of 20000 rounds reach 80000 only if no
  // increment is lost.
  long a = 0, b = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        {
          CComCritSecLock<CComCriticalSection> lock(cs);
          ++a;
        }
        CCritSecLock lock(raw);
        ++b;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(a, 80000);
  EXPECT_EQ(b, 80000);
  // Recursive, and a lock that starts unlocked.
  CComCritSecLock<CComCriticalSection> outer(cs);
  // Starts unlocked, so Lock has to be called. It succeeds although outer already holds the
  // section, because the same thread may enter it again.
  CComCritSecLock<CComCriticalSection> inner(cs, false);
  EXPECT_EQ(inner.Lock(), S_OK);
  inner.Unlock();
  DeleteCriticalSection(&raw);

  CComSafeDeleteCriticalSection safe;
  EXPECT_EQ(safe.Init(), S_OK);
  EXPECT_EQ(safe.Term(), S_OK);
  EXPECT_EQ(safe.Term(), S_OK) << "a second Term does nothing";
}

}  // namespace

#include "atlconv.h"

namespace {

TEST(Conversions, CodePageDefaultsToTheAnsiOne) {
  const char16_t wide[] = u"a\u4f60";
  // The pointer belongs to the temporary converter, so it is used within the same statement.
  EXPECT_STREQ(static_cast<LPCSTR>(CW2A(wide, CP_UTF8)), "a\xe4\xbd\xa0");
  EXPECT_STREQ(static_cast<LPCSTR>(CW2A(wide)), "a\xc4\xe3") << "GBK";
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(CA2W("a\xc4\xe3"))), std::u16string(wide));
  EXPECT_EQ(static_cast<LPCSTR>(CW2A(nullptr)), nullptr);
}

}  // namespace
