// The application framework's loop and module: message filters, idle
// handlers, CMessageLoop and CAppModule (one message loop per thread).
#pragma once

#include <map>
#include <vector>

#include "atlbase.h"
#include "atlwin.h"

#ifndef WM_MOUSEMOVE
#define WM_MOUSEMOVE 0x0200u
#endif
#ifndef WM_NCMOUSEMOVE
#define WM_NCMOUSEMOVE 0x00A0u
#endif
#ifndef WM_SYSTIMER
#define WM_SYSTIMER 0x0118u
#endif

namespace WTL {

// CMessageFilter: sees each message of a loop before it is dispatched.
class CMessageFilter {
 public:
  // PreTranslateMessage: TRUE when the filter took the message (it is then
  // neither translated nor dispatched).
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

// CIdleHandler: runs when a loop's queue is empty.
class CIdleHandler {
 public:
  // OnIdle: TRUE asks for more idle time, FALSE ends idle processing until
  // the next idle-provoking message.
  virtual BOOL OnIdle() = 0;
};

// CMessageLoop: a thread's loop with its filters and idle handlers. It does
// not own them; a filter or handler removed while the loop walks the list is
// not called afterwards.
class CMessageLoop {
 public:
  CMessageLoop() = default;
  virtual ~CMessageLoop() = default;
  CMessageLoop(const CMessageLoop&) = delete;
  CMessageLoop& operator=(const CMessageLoop&) = delete;

  // Add/Remove: FALSE for null, for one already added (Add) or not present (Remove).
  BOOL AddMessageFilter(CMessageFilter* filter) { return Add(m_aMsgFilter, filter); }
  BOOL RemoveMessageFilter(CMessageFilter* filter) { return Remove(m_aMsgFilter, filter); }
  BOOL AddIdleHandler(CIdleHandler* handler) { return Add(m_aIdleHandler, handler); }
  BOOL RemoveIdleHandler(CIdleHandler* handler) { return Remove(m_aIdleHandler, handler); }

  // Run: runs until WM_QUIT and returns its exit code. While the queue is
  // empty, OnIdle runs with a count from 0 up until it returns FALSE; a
  // GetMessageW failure (-1) is skipped; each message goes to
  // PreTranslateMessage, else it is translated and dispatched; after an idle
  // message (IsIdleMessage) idle processing starts again from 0.
  int Run() {
    BOOL doIdle = TRUE;
    int idleCount = 0;
    for (;;) {
      while (doIdle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!OnIdle(idleCount++)) doIdle = FALSE;
      }
      const BOOL got = ::GetMessageW(&m_msg, nullptr, 0, 0);
      if (got == -1) continue;
      if (!got) break;
      if (!PreTranslateMessage(&m_msg)) {
        ::TranslateMessage(&m_msg);
        ::DispatchMessageW(&m_msg);
      }
      if (IsIdleMessage(&m_msg)) {
        doIdle = TRUE;
        idleCount = 0;
      }
    }
    return static_cast<int>(m_msg.wParam);
  }

  // IsIdleMessage: FALSE for the messages that come too often to restart idle
  // processing (mouse moves, paints, system timers).
  static BOOL IsIdleMessage(MSG* msg) {
    switch (msg->message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
      case WM_PAINT:
      case WM_SYSTIMER:
        return FALSE;
      default:
        return TRUE;
    }
  }

  // PreTranslateMessage: offers the message to the filters, the last added
  // first; TRUE when one took it.
  virtual BOOL PreTranslateMessage(MSG* msg) {
    Walk walk(*this);
    for (size_t i = m_aMsgFilter.size(); i-- > 0;) {
      if (i >= m_aMsgFilter.size()) continue;
      CMessageFilter* f = m_aMsgFilter[i];
      if (f && f->PreTranslateMessage(msg)) return TRUE;
    }
    return FALSE;
  }

  // OnIdle: runs the idle handlers in the order added until one returns
  // FALSE; TRUE (more idle time wanted) only when there were handlers and all
  // returned TRUE. `idleCount` counts the calls since the last idle message.
  virtual BOOL OnIdle(int idleCount) {
    Walk walk(*this);
    bool any = false;
    for (size_t i = 0; i < m_aIdleHandler.size(); ++i) {
      CIdleHandler* h = m_aIdleHandler[i];
      if (!h) continue;
      any = true;
      if (!h->OnIdle()) return FALSE;
    }
    return any ? TRUE : FALSE;
  }

  std::vector<CMessageFilter*> m_aMsgFilter;
  std::vector<CIdleHandler*> m_aIdleHandler;
  MSG m_msg{};

 private:
  // Walk: while the lists are walked, removal leaves a null entry; the
  // outermost walk compacts them.
  struct Walk {
    explicit Walk(CMessageLoop& l) : loop(l) { ++loop.m_walking; }
    ~Walk() {
      if (--loop.m_walking == 0) {
        Compact(loop.m_aMsgFilter);
        Compact(loop.m_aIdleHandler);
      }
    }
    CMessageLoop& loop;
  };
  template <class P>
  static void Compact(std::vector<P*>& v) {
    std::vector<P*> kept;
    for (P* p : v)
      if (p) kept.push_back(p);
    v.swap(kept);
  }
  template <class P>
  static BOOL Add(std::vector<P*>& v, P* p) {
    if (!p) return FALSE;
    for (P* q : v)
      if (q == p) return FALSE;
    v.push_back(p);
    return TRUE;
  }
  template <class P>
  BOOL Remove(std::vector<P*>& v, P* p) {
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] != p || !p) continue;
      if (m_walking)
        v[i] = nullptr;
      else
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      return TRUE;
    }
    return FALSE;
  }

  int m_walking = 0;
};

// CAppModule: the application's module with its registry of message loops,
// one per thread.
class CAppModule : public ATL::CComModule {
 public:
  // Init: the module for the calling thread (its id becomes the main thread
  // id) with an empty loop registry; S_OK.
  HRESULT Init(ATL::_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE instance, const GUID* libId = nullptr) {
    HRESULT hr = CComModule::Init(objectMap, instance, libId);
    if (FAILED(hr)) return hr;
    m_dwMainThreadID = ::GetCurrentThreadId();
    ATL::CComCritSecLock<ATL::CComCriticalSection> lock(m_csLoops);
    m_loops.clear();
    return S_OK;
  }
  // Term: empties the loop registry, then runs the termination functions.
  void Term() {
    {
      ATL::CComCritSecLock<ATL::CComCriticalSection> lock(m_csLoops);
      m_loops.clear();
    }
    CComModule::Term();
  }

  // AddMessageLoop: registers the loop for the calling thread; FALSE for null
  // or when the thread has one already. The module does not own it.
  BOOL AddMessageLoop(CMessageLoop* loop) {
    if (!loop) return FALSE;
    ATL::CComCritSecLock<ATL::CComCriticalSection> lock(m_csLoops);
    return m_loops.emplace(::GetCurrentThreadId(), loop).second ? TRUE : FALSE;
  }
  // RemoveMessageLoop: unregisters the calling thread's loop; FALSE when it had none.
  BOOL RemoveMessageLoop() {
    ATL::CComCritSecLock<ATL::CComCriticalSection> lock(m_csLoops);
    return m_loops.erase(::GetCurrentThreadId()) ? TRUE : FALSE;
  }
  // GetMessageLoop: the loop registered for the thread, or null.
  CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId()) {
    ATL::CComCritSecLock<ATL::CComCriticalSection> lock(m_csLoops);
    auto it = m_loops.find(threadId);
    return it == m_loops.end() ? nullptr : it->second;
  }

  DWORD m_dwMainThreadID = 0;

 private:
  ATL::CComAutoCriticalSection m_csLoops;
  std::map<DWORD, CMessageLoop*> m_loops;
};

}  // namespace WTL

#ifndef _WTL_NO_AUTOMATIC_NAMESPACE
using namespace WTL;
#endif
