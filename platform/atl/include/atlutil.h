// CThreadPool: worker threads that wait on one I/O completion port.
//
// Worker is a class with
//   typedef ... RequestType;  (an integer or pointer type of at most 64 bits)
//   BOOL Initialize(void* param);   on the new thread, before any request
//   void Execute(RequestType request, void* param, OVERLAPPED* overlapped);
//   void Terminate(void* param);    on the thread, after its last request
// One Worker object lives on each thread's stack. QueueRequest posts one
// completion packet whose key is the request; a free thread takes it.
//
// Shutdown stops the threads one by one with a stop packet; a thread that
// does not answer within the wait is terminated: cancelled at its next wait,
// sleep or read (POSIX cancellation), which unwinds its stack. A thread that
// never reaches such a point is left to finish on its own, detached from the
// pool (its Worker's Terminate is not called).
#pragma once

#include <atomic>
#include <memory>
#include <type_traits>
#include <vector>

#include "atlbase.h"

#define ATLS_DEFAULT_THREADSPERPROC 2
#define ATLS_DEFAULT_THREADPOOLSHUTDOWNTIMEOUT 36000
// The overlapped pointer of the packet that stops one thread.
#define ATLS_POOL_SHUTDOWN (reinterpret_cast<OVERLAPPED*>(static_cast<intptr_t>(-1)))

namespace ATL {

// Thread creation for the pool: through the run-time library's start or CreateThread.
class CRTThreadTraits {
 public:
  static HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, DWORD stackSize,
                             LPTHREAD_START_ROUTINE start, void* param, DWORD flags,
                             DWORD* threadId) {
    return ::CreateThread(sa, stackSize, start, param, flags, threadId);
  }
};
class Win32ThreadTraits : public CRTThreadTraits {};
typedef CRTThreadTraits DefaultThreadTraits;

namespace detail {

// One pool thread's control block, shared by the pool and the thread.
struct PoolThread;

// PoolThreadStarted: called first on a pool thread with its control block.
void PoolThreadStarted(PoolThread* thread);
// PoolThreadEnded: called last on a pool thread (also when it is cancelled).
void PoolThreadEnded(PoolThread* thread);
// NewPoolThread / ReleasePoolThread: a control block with one reference per owner.
PoolThread* NewPoolThread();
void AddRefPoolThread(PoolThread* thread);
void ReleasePoolThread(PoolThread* thread);
// TerminatePoolThread: cancels a running pool thread and waits up to
// `waitMs` for it to end; true when it ended (or had ended).
bool TerminatePoolThread(PoolThread* thread, DWORD waitMs);

// RequestFromKey / KeyFromRequest: a packet key as the worker's request type.
template <class R>
R RequestFromKey(ULONG_PTR key) {
  if constexpr (std::is_pointer<R>::value)
    return reinterpret_cast<R>(key);
  else
    return static_cast<R>(key);
}
template <class R>
ULONG_PTR KeyFromRequest(R request) {
  if constexpr (std::is_pointer<R>::value)
    return reinterpret_cast<ULONG_PTR>(request);
  else
    return static_cast<ULONG_PTR>(request);
}

}  // namespace detail

template <class Worker, class ThreadTraits = DefaultThreadTraits>
class CThreadPool {
 public:
  typedef typename Worker::RequestType RequestType;

  CThreadPool() = default;
  ~CThreadPool() { Shutdown(); }
  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

  // Initialize: makes the pool's lock, event and completion port (or takes
  // `completion` when it is not INVALID_HANDLE_VALUE; the pool then owns it)
  // and starts the threads: numThreads, or ATLS_DEFAULT_THREADSPERPROC per
  // processor for 0, or -numThreads per processor when negative. `param` goes
  // to every Worker call. S_OK, or the failure with the pool left empty
  // (no port, no threads); E_UNEXPECTED when the pool runs already.
  HRESULT Initialize(void* param = nullptr, int numThreads = 0, DWORD stackSize = 0,
                     HANDLE completion = INVALID_HANDLE_VALUE) {
    if (m_state) return E_UNEXPECTED;
    auto state = std::make_shared<State>();
    if (FAILED(state->lock.Init())) return E_OUTOFMEMORY;
    state->lockReady = true;
    state->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!state->event) return HRESULT_FROM_WIN32(::GetLastError());
    const int count = ThreadCount(numThreads);
    state->port =
        completion != INVALID_HANDLE_VALUE
            ? completion
            : ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, static_cast<DWORD>(count));
    if (!state->port) return HRESULT_FROM_WIN32(::GetLastError());
    state->param = param;
    m_dwStackSize = stackSize;
    m_state = state;
    HRESULT hr = SetSize(count);
    if (FAILED(hr)) Shutdown();
    return hr;
  }

  // Shutdown: stops every thread (waiting `maxWait` ms for each; 0 means the
  // pool's timeout), terminates the ones that did not stop in time and
  // releases the port, the event and the lock. Nothing when not initialised.
  void Shutdown(DWORD maxWait = 0) {
    std::shared_ptr<State> state = m_state;
    if (!state) return;
    const DWORD wait = maxWait ? maxWait : m_dwMaxWait;
    {
      CComCritSecLock<CComCriticalSection> lock(state->lock);
      RemoveThreads(*state, state->threads.size(), wait);
      for (Thread& t : state->threads) {
        detail::TerminatePoolThread(t.control, 1000);
        ::CloseHandle(t.handle);
        detail::ReleasePoolThread(t.control);
      }
      state->threads.clear();
      ::CloseHandle(state->port);
      ::CloseHandle(state->event);
      state->port = nullptr;
      state->event = nullptr;
    }
    m_state.reset();
  }

  // QueueRequest: posts the request for a free thread; FALSE without a port
  // or when the port refuses it.
  BOOL QueueRequest(RequestType request) {
    HANDLE port = GetQueueHandle();
    if (!port) return FALSE;
    return ::PostQueuedCompletionStatus(port, 0, detail::KeyFromRequest(request), nullptr);
  }

  // GetQueueHandle: the completion port (null before Initialize and after Shutdown).
  HANDLE GetQueueHandle() const { return m_state ? m_state->port : nullptr; }

  // GetNumThreads: the threads the pool runs.
  int GetNumThreads() {
    if (!m_state) return 0;
    CComCritSecLock<CComCriticalSection> lock(m_state->lock);
    return static_cast<int>(m_state->threads.size());
  }
  // SetSize: starts or stops threads until the pool has that many (0 and
  // negative values as in Initialize). A thread that does not report within
  // the timeout fails the call (HRESULT of ERROR_TIMEOUT); so does a Worker
  // whose Initialize fails (E_FAIL). E_UNEXPECTED before Initialize.
  HRESULT SetSize(int numThreads) {
    std::shared_ptr<State> state = m_state;
    if (!state) return E_UNEXPECTED;
    const size_t want = static_cast<size_t>(ThreadCount(numThreads));
    CComCritSecLock<CComCriticalSection> lock(state->lock);
    while (state->threads.size() < want) {
      HRESULT hr = AddThread(state);
      if (FAILED(hr)) return hr;
    }
    if (state->threads.size() > want)
      return RemoveThreads(*state, state->threads.size() - want, m_dwMaxWait)
                 ? S_OK
                 : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    return S_OK;
  }
  HRESULT GetSize(int* numThreads) {
    if (!numThreads) return E_POINTER;
    *numThreads = GetNumThreads();
    return S_OK;
  }
  // SetTimeout / GetTimeout: the wait for a thread to start or stop (ms).
  HRESULT SetTimeout(DWORD ms) {
    m_dwMaxWait = ms;
    return S_OK;
  }
  HRESULT GetTimeout(DWORD* ms) {
    if (!ms) return E_POINTER;
    *ms = m_dwMaxWait;
    return S_OK;
  }

 protected:
  DWORD m_dwMaxWait = ATLS_DEFAULT_THREADPOOLSHUTDOWNTIMEOUT;
  DWORD m_dwStackSize = 0;

 private:
  struct Thread {
    HANDLE handle;
    DWORD id;
    detail::PoolThread* control;
  };
  // What the threads share with the pool; a thread keeps it alive.
  struct State {
    ~State() {
      if (lockReady) lock.Term();
    }
    CComCriticalSection lock;
    bool lockReady = false;
    HANDLE port = nullptr;
    HANDLE event = nullptr;
    void* param = nullptr;
    std::atomic<LONG> stopping{0};
    std::atomic<DWORD> endedId{0};
    std::vector<Thread> threads;
  };
  struct Start {
    std::shared_ptr<State> state;
    detail::PoolThread* control;
  };

  static int ThreadCount(int requested) {
    if (requested > 0) return requested;
    SYSTEM_INFO si{};
    ::GetNativeSystemInfo(&si);
    const int cpus = si.dwNumberOfProcessors ? static_cast<int>(si.dwNumberOfProcessors) : 1;
    return requested == 0 ? ATLS_DEFAULT_THREADSPERPROC * cpus : -requested * cpus;
  }

  // AddThread: starts one thread and waits for it to report (lock held).
  HRESULT AddThread(const std::shared_ptr<State>& state) {
    detail::PoolThread* control = detail::NewPoolThread();
    auto* start = new Start{state, control};
    detail::AddRefPoolThread(control);  // the thread's reference
    ::ResetEvent(state->event);
    state->endedId = 0;
    DWORD id = 0;
    HANDLE h = ThreadTraits::CreateThread(nullptr, m_dwStackSize, ThreadProc, start, 0, &id);
    if (!h) {
      const DWORD error = ::GetLastError();
      delete start;
      detail::ReleasePoolThread(control);
      detail::ReleasePoolThread(control);
      return HRESULT_FROM_WIN32(error ? error : ERROR_NOT_ENOUGH_MEMORY);
    }
    HRESULT hr = S_OK;
    if (::WaitForSingleObject(state->event, m_dwMaxWait) != WAIT_OBJECT_0)
      hr = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    else if (state->endedId == id)
      hr = E_FAIL;  // the Worker's Initialize failed and the thread has left
    if (FAILED(hr)) {
      if (state->endedId == id)
        ::WaitForSingleObject(h, 1000);  // it has left: let it finish
      else
        detail::TerminatePoolThread(control, 1000);
      ::CloseHandle(h);
      detail::ReleasePoolThread(control);
      return hr;
    }
    state->threads.push_back(Thread{h, id, control});
    return S_OK;
  }

  // RemoveThreads: stops up to `count` threads, one at a time (lock held);
  // false when a thread did not answer within the wait (the rest stay).
  static bool RemoveThreads(State& state, size_t count, DWORD wait) {
    for (size_t n = 0; n < count && !state.threads.empty(); ++n) {
      ::ResetEvent(state.event);
      state.endedId = 0;
      state.stopping.store(1);
      ::PostQueuedCompletionStatus(state.port, 0, 0, ATLS_POOL_SHUTDOWN);
      if (::WaitForSingleObject(state.event, wait) != WAIT_OBJECT_0) return false;
      const DWORD id = state.endedId;
      for (size_t i = 0; i < state.threads.size(); ++i) {
        if (state.threads[i].id != id) continue;
        ::WaitForSingleObject(state.threads[i].handle, 60000);
        ::CloseHandle(state.threads[i].handle);
        detail::ReleasePoolThread(state.threads[i].control);
        state.threads.erase(state.threads.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    return true;
  }

  // ThreadProc: one pool thread; its Worker lives on this stack.
  static DWORD ThreadProc(LPVOID arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    std::shared_ptr<State> state = start->state;
    struct Ended {
      detail::PoolThread* control;
      ~Ended() {
        detail::PoolThreadEnded(control);
        detail::ReleasePoolThread(control);
      }
    } ended{start->control};
    detail::PoolThreadStarted(start->control);
    start.reset();
    Run(*state);
    return 0;
  }

  static void Run(State& state) {
    Worker worker;
    if (worker.Initialize(state.param)) {
      ::SetEvent(state.event);
      for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL got =
            ::GetQueuedCompletionStatus(state.port, &bytes, &key, &overlapped, INFINITE);
        if (!got && !overlapped) break;  // the port is gone or the wait failed
        if (overlapped == ATLS_POOL_SHUTDOWN) {
          if (state.stopping.exchange(0)) break;
          continue;  // a stop packet nobody asked for
        }
        worker.Execute(detail::RequestFromKey<RequestType>(key), state.param, overlapped);
      }
      worker.Terminate(state.param);
    }
    state.endedId = ::GetCurrentThreadId();
    ::SetEvent(state.event);
  }

  std::shared_ptr<State> m_state;
};

}  // namespace ATL
