// The interfaces of the test COM library (comtestlib), shared with the tests.
#pragma once

#include "win32.h"

// IEventSource: an object that fires the outgoing interface DIID_TestEvents
// on every advised sink.
struct IEventSource : IUnknown {
  // Fire: Invoke(id) with four arguments (a, b, c as VT_UI4, sender as
  // VT_DISPATCH) on every sink; the last Invoke's result (S_OK without sinks).
  STDMETHOD(Fire)(DISPID id, UINT a, UINT b, UINT c, IDispatch* sender) PURE;
  // FireArgs: Invoke(id) with `count` VT_UI4 arguments 1..count.
  STDMETHOD(FireArgs)(DISPID id, UINT count) PURE;
  // SinkCount: the sinks advised now.
  STDMETHOD_(LONG, SinkCount)() PURE;
};
DECLARE_UUIDOF(IEventSource, "5E1B6C0A-3D2F-4E8B-9A7C-6D5E4F3A2B10")

inline constexpr GUID CLSID_EventSource =
    win32::GuidFromText("5E1B6C0A-3D2F-4E8B-9A7C-6D5E4F3A2B11");
inline constexpr GUID DIID_TestEvents = win32::GuidFromText("5E1B6C0A-3D2F-4E8B-9A7C-6D5E4F3A2B12");
