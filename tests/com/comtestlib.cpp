// A COM library for the tests: one creatable class with a connection point,
// found through DllGetClassObject.
#include <vector>

#include "atlcom.h"
#include "comtest.h"

namespace {

// Fires events at every sink held by its connection point. Fire and FireArgs lay the arguments out
// in reverse, as DISPPARAMS expects, and pass them to InvokeAll, which calls each sink through
// IDispatch. The exports at the end forward to g_module, whose object map ties CLSID_EventSource
// to this class and whose count decides whether the library may unload.
class CEventSource : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CEventSource, &CLSID_EventSource>,
                     public IEventSource,
                     public IConnectionPointContainerImpl<CEventSource>,
                     public IConnectionPointImpl<CEventSource, &DIID_TestEvents> {
 public:
  BEGIN_COM_MAP(CEventSource)
  COM_INTERFACE_ENTRY(IEventSource)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CEventSource)
  CONNECTION_POINT_ENTRY(DIID_TestEvents)
  END_CONNECTION_POINT_MAP()

  STDMETHODIMP Fire(DISPID id, UINT a, UINT b, UINT c, IDispatch* sender) override {
    VARIANT args[4];
    for (VARIANT& v : args) VariantInit(&v);
    // Last argument first.
    args[0].vt = VT_DISPATCH, args[0].pdispVal = sender;
    args[1].vt = VT_UI4, args[1].ulVal = c;
    args[2].vt = VT_UI4, args[2].ulVal = b;
    args[3].vt = VT_UI4, args[3].ulVal = a;
    return InvokeAll(id, args, 4);
  }
  STDMETHODIMP FireArgs(DISPID id, UINT count) override {
    std::vector<VARIANT> args(count);
    for (UINT i = 0; i < count; ++i) {
      VariantInit(&args[i]);
      args[i].vt = VT_UI4;
      // For a count of 3 the array holds 3, 2, 1, so the handler's first parameter receives 1.
      args[i].ulVal = count - i;
    }
    return InvokeAll(id, args.data(), count);
  }
  STDMETHODIMP_(LONG) SinkCount() override { return m_vec.GetSize(); }

 private:
  HRESULT InvokeAll(DISPID id, VARIANT* args, UINT count) {
    HRESULT last = S_OK;
    // Only the copying of the list happens under the lock. Handlers run after Unlock, so foreign
    // code is never called with the lock held and the loop walks a fixed list.
    Lock();
    std::vector<IUnknown*> sinks;  // each answered the event interface, a dispatch one
    for (int i = 0; i < m_vec.GetSize(); ++i) sinks.push_back(m_vec.GetAt(i));
    Unlock();
    for (IUnknown* s : sinks) {
      DISPPARAMS dp{args, nullptr, count, 0};
      // A failing sink does not stop the loop, and a later sink's result replaces the failure.
      last = static_cast<IDispatch*>(s)->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr,
                                                nullptr, nullptr);
    }
    return last;
  }
};

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_EventSource, CEventSource)
END_OBJECT_MAP()

struct Module : CComModule {
  // Runs while the library's globals are constructed, so the map is in place before an export is
  // called.
  Module() { Init(ObjectMap, nullptr); }
} g_module;

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  return g_module.DllGetClassObject(clsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }
