// A window's sink for the skinned UI's events, recording each as text:
// "1 <message> <wParam> <lParam>" for a control message, "2 <now> <before>"
// for a state change.
#pragma once

#include <string>
#include <vector>

#include "PelmHost.h"
#include "atlwin.h"

class RecordingSink : public ATL::IDispEventSimpleImpl<1, RecordingSink, &__uuidof(PelmUI::Ipelm_events)> {
 public:
  BEGIN_SINK_MAP(RecordingSink)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 1, &RecordingSink::OnControlMessage, &g_PelmControlMessageInfo)
  SINK_ENTRY_INFO(1, __uuidof(PelmUI::Ipelm_events), 2, &RecordingSink::OnStateChange, &g_PelmStateChangeInfo)
  END_SINK_MAP()
  virtual HRESULT __stdcall OnControlMessage(UINT message, UINT wParam, UINT lParam, IDispatch*) {
    events.push_back("1 " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    return 0;
  }
  virtual HRESULT __stdcall OnStateChange(UINT now, UINT before, IDispatch*) {
    events.push_back("2 " + std::to_string(now) + " " + std::to_string(before));
    return 0;
  }
  IUnknown* Unknown() { return static_cast<IDispatch*>(static_cast<ATL::_IDispEvent*>(this)); }
  bool Saw(const std::string& e) const {
    for (const std::string& s : events)
      if (s == e) return true;
    return false;
  }
  std::vector<std::string> events;
};
