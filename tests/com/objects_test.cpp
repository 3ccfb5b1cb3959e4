// The class library's COM objects: counting from 0, interface maps, class
// factories of a library loaded with LoadLibraryW and found through
// DllGetClassObject, connection points with AtlAdvise/AtlUnadvise, and event
// sinks dispatched by DISPID.
#include <gtest/gtest.h>

#include <vector>

#include "atlcom.h"
#include "comtest.h"

namespace {

// ---- objects of this program ----------------------------------------------------------

struct IFirst : IUnknown {
  STDMETHOD_(int, First)() PURE;
};
struct ISecond : IUnknown {
  STDMETHOD_(int, Second)() PURE;
};

}  // namespace

DECLARE_UUIDOF(IFirst, "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9")
DECLARE_UUIDOF(ISecond, "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8EA")

namespace {

// Shared by the tests that destroy a Thing, so a test that reads it sets it to 0 first.
int g_finalReleases = 0;
// What the next Thing answers from FinalConstruct. A test that sets a failure must restore S_OK,
// or later tests cannot create a Thing.
HRESULT g_finalConstruct = S_OK;

// Implements two interfaces that each derive from IUnknown, which gives the identity checks
// something to tell apart. It is in no object map and is created only through CreateInstance.
class Thing : public CComObjectRootEx<CComSingleThreadModel>,
              public CComCoClass<Thing>,
              public IFirst,
              public ISecond {
 public:
  BEGIN_COM_MAP(Thing)
  COM_INTERFACE_ENTRY(IFirst)
  COM_INTERFACE_ENTRY(ISecond)
  END_COM_MAP()

  HRESULT FinalConstruct() { return g_finalConstruct; }
  void FinalRelease() { ++g_finalReleases; }
  STDMETHODIMP_(int) First() override { return 1; }
  STDMETHODIMP_(int) Second() override { return 2; }
};

TEST(ComObject, CountsFromZeroAndDeletesItselfAtZero) {
  g_finalReleases = 0;
  CComObject<Thing>* t = nullptr;
  // The new object comes back with a count of 0. The caller has to take the first reference before
  // handing it to code that adds and releases, because a drop back to 0 deletes it.
  ASSERT_EQ(CComObject<Thing>::CreateInstance(&t), S_OK);
  EXPECT_EQ(t->m_dwRef, 0);
  EXPECT_EQ(t->AddRef(), 1u);
  {
    CComPtr<ISecond> second;
    // The pointer's type selects the interface to query for, and the answer carries a reference:
    // the count goes from 1 to 2.
    EXPECT_EQ(t->QueryInterface(&second), S_OK);
    EXPECT_EQ(second->Second(), 2);
    EXPECT_EQ(t->m_dwRef, 2);
    // Every interface gives the same identity.
    CComPtr<IUnknown> a, b;
    t->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&a));
    second->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&b));
    EXPECT_EQ(a.p, b.p);
    // A direct cast to IUnknown would be ambiguous with two such bases. The path through IFirst,
    // the first entry of the interface map, gives the address used as the object's identity.
    EXPECT_EQ(a.p, static_cast<IUnknown*>(static_cast<IFirst*>(t)));
    // Starts non-null so that the check below proves the failed query cleared it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(t->QueryInterface(__uuidof(IDispatch), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(t->QueryInterface(__uuidof(IFirst), nullptr), E_POINTER);
  }
  EXPECT_EQ(g_finalReleases, 0);
  // The block above has released its pointers, so only the explicit AddRef is left. This call
  // deletes the object, and t must not be used afterwards.
  EXPECT_EQ(t->Release(), 0u);
  EXPECT_EQ(g_finalReleases, 1);
}

TEST(ComObject, FailedFinalConstructLeavesNoObject) {
  g_finalReleases = 0;
  g_finalConstruct = E_ACCESSDENIED;
  // A non-null start value shows that the failed creation writes null to the caller's pointer.
  CComObject<Thing>* t = reinterpret_cast<CComObject<Thing>*>(1);
  EXPECT_EQ(CComObject<Thing>::CreateInstance(&t), E_ACCESSDENIED);
  EXPECT_EQ(t, nullptr);
  CComPtr<IFirst> viaClass;
  // This overload also queries for the interface of the pointer it is given. It receives the
  // address of the raw member p, so viaClass has to be empty at this point.
  EXPECT_EQ(Thing::CreateInstance(&viaClass.p), E_ACCESSDENIED);
  EXPECT_FALSE(viaClass);
  g_finalConstruct = S_OK;
  EXPECT_EQ(Thing::CreateInstance(&viaClass.p), S_OK);
  EXPECT_EQ(viaClass->First(), 1);
  // Creation left one reference, so AddRef answers 2. The Release below balances it, and viaClass
  // drops the last one.
  EXPECT_EQ(viaClass.p->AddRef(), 2u) << "one reference for the caller";
  viaClass.p->Release();
}

TEST(ComObject, ModuleCountsLiveObjects) {
  // Nothing hands this module to Thing, yet its count rises to 1 with the new object: creation
  // reports to the module that is current.
  CComModule module;
  module.Init(nullptr, nullptr);
  EXPECT_EQ(module.DllCanUnloadNow(), S_OK);
  CComPtr<IFirst> p;
  ASSERT_EQ(Thing::CreateInstance(&p.p), S_OK);
  EXPECT_EQ(module.GetLockCount(), 1);
  EXPECT_EQ(module.DllCanUnloadNow(), S_FALSE);
  p.Release();
  EXPECT_EQ(module.DllCanUnloadNow(), S_OK);
  void* f = nullptr;
  // The module was initialised with no object map, so a valid class id still finds nothing.
  EXPECT_EQ(module.GetClassObject(CLSID_EventSource, __uuidof(IClassFactory), &f),
            CLASS_E_CLASSNOTAVAILABLE)
      << "an empty object map";
}

// ---- the library, its class factory and its connection point -------------------------------

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"comtestlib.dll");
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    // GetProcAddress returns a general function type, so the real signature is supplied by the
    // cast and cannot be checked by the compiler.
    getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllGetClassObject")));
    canUnload_ = reinterpret_cast<HRESULT (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnload_, nullptr);
  }
  void TearDown() override {
    // Objects and factories from the library must be released before this, since their Release
    // code lives in it. The smart pointers local to a test body are gone by the time TearDown
    // runs.
    if (module_) FreeLibrary(module_);
  }
  // Uses EXPECT rather than ASSERT because a function that returns a value cannot use ASSERT. On
  // failure it returns an empty pointer, so callers check the result before going on. The factory
  // is released on return, while the new object lives on through the returned pointer.
  CComPtr<IEventSource> Create() {
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject_(CLSID_EventSource, __uuidof(IClassFactory),
                              reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IEventSource> source;
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IEventSource),
                                        reinterpret_cast<void**>(&source)),
                S_OK);
    }
    return source;
  }

  HMODULE module_ = nullptr;
  LPFNGETCLASSOBJECT getClassObject_ = nullptr;
  HRESULT (*canUnload_)() = nullptr;
};

TEST_F(Library, ClassFactoryThroughDllGetClassObject) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(getClassObject_(CLSID_EventSource, __uuidof(IClassFactory),
                            reinterpret_cast<void**>(&factory)),
            S_OK);
  CComPtr<IClassFactory> again;
  getClassObject_(CLSID_EventSource, __uuidof(IClassFactory), reinterpret_cast<void**>(&again));
  EXPECT_EQ(factory.p, again.p) << "the module keeps one factory";
  void* out = nullptr;
  // An interface id serves here simply as a class id that the library does not know.
  EXPECT_EQ(getClassObject_(IID_IDispatch, __uuidof(IClassFactory), &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);

  // Two factory pointers are held at this moment, yet the library may unload: a factory alone does
  // not count as a live object.
  EXPECT_EQ(canUnload_(), S_OK);
  CComPtr<IEventSource> source;
  ASSERT_EQ(
      factory->CreateInstance(nullptr, __uuidof(IEventSource), reinterpret_cast<void**>(&source)),
      S_OK);
  EXPECT_EQ(source->SinkCount(), 0);
  EXPECT_EQ(canUnload_(), S_FALSE) << "a live object holds the module";
  CComPtr<IUnknown> outer(source);
  // A non-null outer object asks for aggregation, which the factory refuses.
  EXPECT_EQ(factory->CreateInstance(outer, __uuidof(IEventSource), &out), CLASS_E_NOAGGREGATION);
  // The class exists but lacks this interface. The S_OK from canUnload_ further down also shows
  // that the failed request left no object behind.
  EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IDispatch), &out), E_NOINTERFACE);
  // The constructor of outer took its own reference to the same object, so both pointers have to
  // let go before the library counts as unused.
  outer.Release();
  source.Release();
  EXPECT_EQ(canUnload_(), S_OK) << "the object went with its last reference";
  // Locking holds the library without an object. Each TRUE needs a matching FALSE.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(canUnload_(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(canUnload_(), S_OK);
}

// A sink of this program: a window-like class with the event sink as its first base.
const _ATL_FUNC_INFO kMessageInfo = {CC_STDCALL, VT_I4, 4, {VT_UI4, VT_UI4, VT_UI4, VT_DISPATCH}};
// The description must agree with the handler's parameters in number, order and type, because the
// compiler does not compare the two.
const _ATL_FUNC_INFO kStateInfo = {CC_STDCALL, VT_I4, 3, {VT_UI4, VT_UI4, VT_DISPATCH}};
const _ATL_FUNC_INFO kEightInfo = {
    CC_STDCALL, VT_I4, 8, {VT_UI4, VT_UI4, VT_UI4, VT_UI4, VT_UI4, VT_UI4, VT_UI4, VT_UI4}};

// Maps each DISPID to a handler and a description of its arguments. The first number in an entry
// is a source id; this sink's own is 1, so the entry for source 2 should stay unused. It lives on
// the stack and its reference count has no effect, so it must be unadvised before it goes out of
// scope.
class Sink : public IDispEventSimpleImpl<1, Sink, &DIID_TestEvents> {
 public:
  BEGIN_SINK_MAP(Sink)
  SINK_ENTRY_INFO(1, DIID_TestEvents, 1, &Sink::OnMessage,
                  const_cast<_ATL_FUNC_INFO*>(&kMessageInfo))
  SINK_ENTRY_INFO(1, DIID_TestEvents, 2, &Sink::OnState, const_cast<_ATL_FUNC_INFO*>(&kStateInfo))
  SINK_ENTRY_INFO(1, DIID_TestEvents, 5, &Sink::OnEight, const_cast<_ATL_FUNC_INFO*>(&kEightInfo))
  SINK_ENTRY_INFO(2, DIID_TestEvents, 3, &Sink::OnOtherSource,
                  const_cast<_ATL_FUNC_INFO*>(&kStateInfo))
  END_SINK_MAP()

  // The first virtual operations after the sink base's eight.
  virtual HRESULT OnMessage(UINT msg, UINT wParam, UINT lParam, IDispatch* sender) {
    messages.push_back({msg, wParam, lParam});
    lastSender = sender;
    return 77;  // dropped by Invoke
  }
  // Keep this after OnMessage: a test calls the first slot behind the sink base directly and
  // expects OnMessage there.
  virtual HRESULT OnState(UINT now, UINT before, IDispatch*) {
    // A state change has only two values, so the third field is filled with 0.
    states.push_back({now, before, 0});
    return 0;
  }
  HRESULT OnEight(UINT a, UINT b, UINT c, UINT d, UINT e, UINT f, UINT g, UINT h) {
    eight = {a, b, c, d, e, f, g, h};
    return 0;
  }
  HRESULT OnOtherSource(UINT, UINT, IDispatch*) {
    ++other;
    return 0;
  }
  // Both helpers convert through the event base, so the source gets the interface pointer that its
  // calls go through.
  IUnknown* AsUnknown() { return static_cast<_IDispEvent*>(this); }
  IDispatch* AsDispatch() { return static_cast<_IDispEvent*>(this); }

  struct Call {
    UINT a, b, c;
    bool operator==(const Call& o) const { return a == o.a && b == o.b && c == o.c; }
  };
  std::vector<Call> messages, states;
  std::vector<UINT> eight;
  IDispatch* lastSender = nullptr;
  int other = 0;
};

// A derived class replaces the handler: the map's entry calls it virtually.
class DerivedSink : public Sink {
 public:
  // Records into its own list and does not call the base handler. An empty messages list therefore
  // proves that the override ran instead.
  HRESULT OnMessage(UINT msg, UINT, UINT, IDispatch*) override {
    derived.push_back(msg);
    return 0;
  }
  std::vector<UINT> derived;
};

TEST_F(Library, ConnectionPointsWithAtlAdviseAndUnadvise) {
  CComPtr<IEventSource> source = Create();
  ASSERT_TRUE(source);
  Sink sink;
  DWORD cookie = 0;
  // Asks the source for its connection point container, finds the point for this interface and
  // advises the sink there. The cookie identifies the connection and is needed to end it.
  ASSERT_EQ(AtlAdvise(source, sink.AsUnknown(), DIID_TestEvents, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(source->SinkCount(), 1);
  DWORD second = 0;
  DerivedSink derived;
  ASSERT_EQ(AtlAdvise(source, derived.AsUnknown(), DIID_TestEvents, &second), S_OK);
  EXPECT_NE(second, cookie);

  // Both sinks receive this event, and the result is that of the one called last.
  EXPECT_EQ(source->Fire(1, WM_COMMAND, 1310, 0, sink.AsDispatch()), S_OK);
  EXPECT_EQ(sink.messages, (std::vector<Sink::Call>{{WM_COMMAND, 1310, 0}}));
  EXPECT_EQ(sink.lastSender, sink.AsDispatch());
  EXPECT_EQ(derived.derived, (std::vector<UINT>{WM_COMMAND}));
  EXPECT_TRUE(derived.messages.empty());

  // Unadvised: no more calls; a second unadvise finds no connection.
  EXPECT_EQ(AtlUnadvise(source, DIID_TestEvents, second), S_OK);
  EXPECT_EQ(AtlUnadvise(source, DIID_TestEvents, second), CONNECT_E_NOCONNECTION);
  source->Fire(1, 2, 3, 4, nullptr);
  // The removed sink still has its single event, while the one still connected has gone from one
  // to two.
  EXPECT_EQ(derived.derived.size(), 1u);
  EXPECT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(AtlUnadvise(source, DIID_TestEvents, cookie), S_OK);
  EXPECT_EQ(source->SinkCount(), 0);
  source->Fire(1, 2, 3, 4, nullptr);
  EXPECT_EQ(sink.messages.size(), 2u);

  // Refusals.
  DWORD c = 0;
  // The refusals have different causes: no source at all, a container with no point for the
  // requested interface, and an object that is no container.
  EXPECT_EQ(AtlAdvise(nullptr, sink.AsUnknown(), DIID_TestEvents, &c), E_INVALIDARG);
  EXPECT_EQ(AtlAdvise(source, sink.AsUnknown(), IID_IDispatch, &c), CONNECT_E_NOCONNECTION);
  CComPtr<IFirst> noContainer;
  ASSERT_EQ(Thing::CreateInstance(&noContainer.p), S_OK);
  EXPECT_EQ(AtlAdvise(noContainer, sink.AsUnknown(), DIID_TestEvents, &c), E_NOINTERFACE);
  // A sink that does not answer the event interface cannot connect.
  EXPECT_EQ(AtlAdvise(source, noContainer, DIID_TestEvents, &c), CONNECT_E_CANNOTCONNECT);
}

TEST_F(Library, ConnectionPointDescribesItself) {
  CComPtr<IEventSource> source = Create();
  ASSERT_TRUE(source);
  CComQIPtr<IConnectionPointContainer> container(source.p);
  ASSERT_TRUE(container);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID_TestEvents, &point), S_OK);
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(iid == DIID_TestEvents);
  CComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(point->GetConnectionPointContainer(&back), S_OK);
  // The two pointers are different interfaces of one object, so their addresses may differ.
  // IsEqualObject compares the IUnknown identities instead.
  EXPECT_TRUE(back.IsEqualObject(source));
  CComPtr<IConnectionPoint> samePoint;
  EXPECT_EQ(point->QueryInterface(__uuidof(IConnectionPoint), reinterpret_cast<void**>(&samePoint)),
            S_OK);
  EXPECT_EQ(samePoint.p, point.p);

  Sink a, b;
  DWORD ca = 0, cb = 0;
  ASSERT_EQ(point->Advise(a.AsUnknown(), &ca), S_OK);
  ASSERT_EQ(point->Advise(b.AsUnknown(), &cb), S_OK);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  CONNECTDATA got[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist, so the call delivers both and answers S_FALSE. The number
  // fetched tells how many entries may be read.
  EXPECT_EQ(connections->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].dwCookie, ca);
  EXPECT_EQ(got[1].dwCookie, cb);
  // Each entry comes with a reference that the caller has to give back.
  for (ULONG i = 0; i < fetched; ++i) got[i].pUnk->Release();
  // Going back to the start makes the next check meaningful: skipping 3 fails because only 2
  // connections exist, not because the enumerator was already at its end.
  EXPECT_EQ(connections->Reset(), S_OK);
  EXPECT_EQ(connections->Skip(3), S_FALSE);
  // Both sinks are on the stack, so they are disconnected before the test returns.
  point->Unadvise(ca);
  point->Unadvise(cb);

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* first = nullptr;
  // The count pointer may be null because exactly one element is requested.
  EXPECT_EQ(points->Next(1, &first, nullptr), S_OK);
  EXPECT_EQ(first, point.p);
  first->Release();
  // The class has a single connection point, so a second request finds nothing.
  EXPECT_EQ(points->Next(1, &first, nullptr), S_FALSE);
}

TEST_F(Library, SinkDispatchesByDispid) {
  CComPtr<IEventSource> source = Create();
  ASSERT_TRUE(source);
  Sink sink;
  // Takes the event interface from the sink's template arguments and hands out no cookie;
  // DispEventUnadvise at the end needs only the source.
  ASSERT_EQ(sink.DispEventAdvise(source), S_OK);
  EXPECT_EQ(source->SinkCount(), 1);

  EXPECT_EQ(source->Fire(1, 0x111, 1020, 7, nullptr), S_OK) << "the handler's 77 is dropped";
  EXPECT_EQ(sink.messages, (std::vector<Sink::Call>{{0x111, 1020, 7}}));
  EXPECT_EQ(source->FireArgs(5, 8), S_OK);
  // FireArgs stores 8 down to 1 and the dispatcher reads the array from its end, which restores 1
  // to 8.
  EXPECT_EQ(sink.eight, (std::vector<UINT>{1, 2, 3, 4, 5, 6, 7, 8})) << "first argument first";
  struct Case {
    DISPID id;
    UINT args;
    HRESULT expected;
  };
  const Case cases[] = {
      {9, 4, S_OK},                  // not in the map: answered, nothing called
      {3, 3, S_OK},                  // mapped for another source id only
      {5, 9, E_FAIL},                // more than eight arguments
      {1, 2, DISP_E_BADPARAMCOUNT},  // fewer than the description reads
  };
  // With one sink advised, the result of FireArgs is that sink's own Invoke result. The two checks
  // after the loop confirm that no case reached a handler it should not have.
  for (const Case& c : cases) EXPECT_EQ(source->FireArgs(c.id, c.args), c.expected) << c.id;
  EXPECT_EQ(sink.other, 0);
  EXPECT_EQ(sink.messages.size(), 1u);

  // Straight through the IDispatch slots: DISPID 2 with (new state, old state, sender).
  VARIANT args[3];
  for (VARIANT& v : args) VariantInit(&v);
  // The array is reversed: args[2] is the new state 16, args[1] the old state 0 and args[0] the
  // sender. The handler therefore records 16, 0.
  args[0].vt = VT_DISPATCH, args[0].pdispVal = nullptr;
  args[1].vt = VT_UI4, args[1].ulVal = 0;
  args[2].vt = VT_UI4, args[2].ulVal = 16;
  DISPPARAMS dp{args, nullptr, 3, 0};
  IDispatch* d = sink.AsDispatch();
  EXPECT_EQ(d->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(sink.states, (std::vector<Sink::Call>{{16, 0, 0}}));
  // Both calls answer a constant 1, so neither can destroy the sink.
  EXPECT_EQ(d->AddRef(), 1u);
  EXPECT_EQ(d->Release(), 1u);
  UINT n = 0;
  EXPECT_EQ(d->GetTypeInfoCount(&n), E_NOTIMPL);
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), E_NOTIMPL);
  struct Answer {
    GUID iid;
    HRESULT expected;
  };
  for (const Answer& a :
       {Answer{IID_IUnknown, S_OK}, Answer{IID_IDispatch, S_OK}, Answer{DIID_TestEvents, S_OK},
        Answer{IID__IDispEvent, S_OK}, Answer{GUID_NULL, E_NOINTERFACE},
        Answer{IID_IClassFactory, E_NOINTERFACE}}) {
    void* out = nullptr;
    EXPECT_EQ(d->QueryInterface(a.iid, &out), a.expected);
    // All the interfaces answered share one pointer, and a refusal must leave null.
    EXPECT_EQ(out, a.expected == S_OK ? static_cast<void*>(d) : nullptr);
  }

  // The class's first handler sits in the slot right after the sink base's eight.
  VARIANT m[4];
  for (VARIANT& v : m) VariantInit(&v);
  m[0].vt = VT_UI4, m[0].ulVal = 0x200;
  m[1].vt = VT_UI4, m[1].ulVal = 1;
  m[2].vt = VT_UI4, m[2].ulVal = 2;
  m[3].vt = VT_DISPATCH, m[3].pdispVal = nullptr;
  // DispCallFunc takes the arguments first to last, so 0x200 at index 0 becomes msg. This is the
  // reverse of the DISPPARAMS array above.
  VARIANTARG* mp[4] = {&m[0], &m[1], &m[2], &m[3]};
  VARTYPE mt[4] = {VT_UI4, VT_UI4, VT_UI4, VT_DISPATCH};
  VARIANT r;
  // IUnknown's three slots and IDispatch's four fill 0 to 6, and the sink base adds one more,
  // which puts OnMessage at slot 8. A new virtual function declared ahead of it would break this
  // call.
  EXPECT_EQ(DispCallFunc(d, 8 * sizeof(void*), CC_STDCALL, VT_I4, 4, mt, mp, &r), S_OK);
  // The direct call shows the handler's own 77, which Invoke replaces with S_OK.
  EXPECT_EQ(r.lVal, 77);
  EXPECT_EQ(sink.messages.back(), (Sink::Call{0x200, 1, 2}));

  EXPECT_EQ(sink.DispEventUnadvise(source), S_OK);
  EXPECT_EQ(source->SinkCount(), 0);
}

}  // namespace
