/*
 * Carries message texts between processes in named shared-memory blocks, with window messages as
 * signals. Send passes a record to the channel thread, which fills a block named after the
 * performance counter and sends the counter's halves to the peer. The peer's channel rebuilds the
 * name, copies the text to its owner window as a new message and returns the sender's handle
 * value, on which the sender closes the block. The block map is used on the channel thread, and by
 * the destructor once that thread has ended, so it has no lock.
 */
#include "IPCChannel.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "IPCLog.h"
#include "PostBox.h"

namespace {

// Block header: sender window (8), sender's mapping handle (8), byte count (4).
constexpr size_t kHeaderSize = 20;
constexpr UINT_PTR kSweepTimer = 1;
constexpr DWORD kStyle = 0x56000000u;

uint64_t ReadU64(const BYTE* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

UINT CIPCChannel::StartMessage() {
  // Windows gives the same number to every process that registers this string, so both ends agree
  // on it. It is known only at run time and cannot be a case label in ProcessWindowMessage.
  static const UINT number = RegisterWindowMessageW(u"WM_SELVANE_IPC_MESSAGE_START");
  return number;
}

UINT CIPCChannel::CloseMessage() {
  static const UINT number = RegisterWindowMessageW(u"WM_SELVANE_IPC_MESSAGE_CLOSE");
  return number;
}

CString CIPCChannel::MakeBlockName(DWORD low, DWORD high) {
  CString name;
  // Sender and receiver must format alike, or the block is not found. Halves 0xFFFFFFFF and 5 give
  // "SELVANE_IPC_FILE_-1_5".
  name.Format(u"SELVANE_IPC_FILE_%d_%d", static_cast<int>(static_cast<int32_t>(low)),
              static_cast<int>(static_cast<int32_t>(high)));
  return name;
}

CIPCChannel::CIPCChannel() = default;

// Must not run on the channel thread, which would then wait for itself.
CIPCChannel::~CIPCChannel() {
  Stop();
  if (m_hThreadGuard) {
    // Stop may have left a slow thread running; it still uses this object.
    WaitForSingleObject(m_hThreadGuard, INFINITE);
    CloseHandle(m_hThreadGuard);
    m_hThreadGuard = nullptr;
  }
  // Reading the thread's last store orders everything it did before this teardown.
  (void)m_running.load(std::memory_order_acquire);
  CloseAllBlocks();
}

BOOL CIPCChannel::IsConnected() const { return m_running.load() && GetWindow() != nullptr; }

LRESULT CIPCChannel::OnCreate() { return 0; }

LRESULT CIPCChannel::OnDestroy() {
  // Sends still queued would be dropped with the window: free their records.
  const HWND self = GetWindow();
  postbox::Drop(self);
  KillTimer(self, kSweepTimer);
  // Makes GetMessageW return 0, which ends the loop in ThreadProc.
  PostQuitMessage(0);
  return 0;
}

BOOL CIPCChannel::Start(HWND owner, UINT ownerMessage) {
  // While a thread handle is held, a further call reports the state and leaves the owner as it
  // was.
  if (m_hThread) return IsConnected();
  // A thread that outlasted an earlier Stop must end first, or two threads would share this
  // object's members.
  if (m_hThreadGuard) {
    WaitForSingleObject(m_hThreadGuard, INFINITE);
    CloseHandle(m_hThreadGuard);
    m_hThreadGuard = nullptr;
  }
  m_owner = owner;
  m_ownerMessage = ownerMessage;
  m_hThread = CreateThread(nullptr, 0, &CIPCChannel::ThreadProc, this, 0, nullptr);
  if (!m_hThread) {
    ipclog::Write(u"channel thread could not be created, error %u", GetLastError());
    return FALSE;
  }
  DuplicateHandle(GetCurrentProcess(), m_hThread, GetCurrentProcess(), &m_hThreadGuard, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  // At most 100 waits of 5 ms. After FALSE the thread may still come up; its handle is kept, so a
  // later Start reports the new state.
  for (int i = 0; i < 100 && !IsConnected(); ++i) Sleep(5);
  return IsConnected();
}

void CIPCChannel::Stop() {
  // Posted because a window can be destroyed only by the thread that created it.
  if (HWND wnd = GetWindow()) PostMessageW(wnd, WM_CLOSE, 0, 0);
  if (m_hThread) {
    if (WaitForSingleObject(m_hThread, 1000) != WAIT_OBJECT_0)
      ipclog::Write(u"channel thread did not end within 1000 ms");
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
}

DWORD CIPCChannel::ThreadProc(LPVOID param) {
  auto* self = static_cast<CIPCChannel*>(param);
  const RECT rect{0, 0, 1, 1};
  if (!self->CreateThreadWindow(HWND_MESSAGE, rect, kStyle, 0)) {
    ipclog::Write(u"channel window could not be created, error %u", GetLastError());
    return 0;
  }
  self->m_running.store(true);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  self->m_running.store(false);
  return 0;
}

int CIPCChannel::Send(HWND peer, const CParasHelper* message, BOOL posted) {
  const HWND self = GetWindow();
  if (!message || !IsConnected() || !self) return 0;
  CString text = message->ToString();
  if (text.IsEmpty()) {
    ipclog::Write(u"message \"%s\" is too long to send", message->m_name.GetString());
    return 0;
  }
  if (posted)
    return postbox::Post(self, kSendPosted,
                         std::make_unique<SendRecord>(SendRecord{peer, std::move(text)}));
  // SendRecordNow takes over this record and frees it whatever the outcome. The wait is INFINITE
  // because a timeout here could return with the record still in use, and both sides would free
  // it. The peer's delay is limited by kSyncSendTimeoutMs on the channel thread instead.
  auto* record = new SendRecord{peer, std::move(text)};
  DWORD_PTR delivered = 0;
  if (!SendMessageTimeoutW(self, kSendSync, reinterpret_cast<WPARAM>(record), 0, SMTO_NORMAL,
                           INFINITE, &delivered)) {
    delete record;  // the channel window went before it took the record
    return 0;
  }
  return delivered ? 1 : 0;
}

BOOL CIPCChannel::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result, DWORD mapId) {
  result = 0;
  switch (msg) {
    case WM_CREATE:
      result = OnCreate();
      return TRUE;
    case WM_DESTROY:
      result = OnDestroy();
      return TRUE;
    case WM_TIMER:
      if (wParam != kSweepTimer) return FALSE;
      SweepOrphanBlocks();
      return TRUE;
    case kBlockText:
    case kSendPosted:
    case kSendSync:
      // These carry addresses of this process: nobody else may send them.
      if (win32::MessageSenderProcessId() != GetCurrentProcessId()) return TRUE;
      if (msg == kBlockText) {
        DeliverText(static_cast<DWORD>(wParam), reinterpret_cast<const BYTE*>(lParam));
      } else if (msg == kSendPosted) {
        result = SendRecordNow(postbox::Take<SendRecord>(hwnd, msg, wParam).release(), true) ? 1 : 0;
      } else {
        result = SendRecordNow(reinterpret_cast<SendRecord*>(wParam), false) ? 1 : 0;
      }
      return TRUE;
    default:
      break;
  }
  if (msg == StartMessage()) {
    ReceiveBlock(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
    return TRUE;
  }
  if (msg == CloseMessage()) {
    if (wParam == 0) return FALSE;
    // Only the process the block went to may close it.
    const auto it = m_blocks.find(reinterpret_cast<HANDLE>(wParam));
    if (it != m_blocks.end() && it->second.process == win32::MessageSenderProcessId())
      CloseBlock(it->first);
    return TRUE;
  }
  return FALSE;
}

bool CIPCChannel::SendRecordNow(SendRecord* record, bool posted) {
  std::unique_ptr<SendRecord> owned(record);
  if (!record) return false;
  // Ten characters give 22 bytes with the NUL, and a block of 20 + 22 = 42 bytes.
  const DWORD bytes = static_cast<DWORD>(record->text.GetLength()) * 2 + 2;
  HANDLE mapping = nullptr;
  LARGE_INTEGER counter{};
  for (int attempt = 0; attempt < 3 && !mapping; ++attempt) {
    SetThreadAffinityMask(GetCurrentThread(), 1);
    QueryPerformanceCounter(&counter);
    const CString name = MakeBlockName(counter.u.LowPart, static_cast<DWORD>(counter.u.HighPart));
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(kHeaderSize) + bytes, name);
    // For a name in use the call succeeds but opens the existing block, and writing there would
    // overwrite another text. The next attempt reads the counter again for a new name.
    if (h && GetLastError() != ERROR_ALREADY_EXISTS) {
      mapping = h;
    } else if (h) {
      CloseHandle(h);  // someone else's block of that name
    }
  }
  if (!mapping) {
    ipclog::Write(u"no block for a message to window %u: lost",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(record->peer)));
    return false;
  }
  auto* view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!view) {
    CloseHandle(mapping);
    ipclog::Write(u"block view failed, error %u: message lost", GetLastError());
    return false;
  }
  const uint64_t window = reinterpret_cast<uintptr_t>(GetWindow());
  const uint64_t handle = reinterpret_cast<uintptr_t>(mapping);
  std::memcpy(view, &window, 8);
  // The handle means nothing in the peer's process; it comes back in the close notice as the key
  // into m_blocks.
  std::memcpy(view + 8, &handle, 8);
  std::memcpy(view + 16, &bytes, 4);
  std::memcpy(view + kHeaderSize, record->text.GetString(), bytes);  // with its NUL
  // The block outlives its view because the mapping handle stays open until CloseBlock or the
  // sweep.
  UnmapViewOfFile(view);

  DWORD peerProcess = 0;
  GetWindowThreadProcessId(record->peer, &peerProcess);
  // The first open block starts the sweep timer, and removing the last one stops it. The entry is
  // made before the peer is told, since a close notice is matched against it.
  if (m_blocks.empty()) SetTimer(GetWindow(), kSweepTimer, kOrphanSweepMs, nullptr);
  m_blocks[mapping] = OpenBlock{record->peer, peerProcess};

  const WPARAM low = counter.u.LowPart;
  const LPARAM high = static_cast<LPARAM>(static_cast<DWORD>(counter.u.HighPart));
  BOOL ok;
  if (posted) {
    ok = PostMessageW(record->peer, StartMessage(), low, high);
  } else {
    DWORD_PTR answer = 0;
    ok = SendMessageTimeoutW(record->peer, StartMessage(), low, high, SMTO_NORMAL,
                             kSyncSendTimeoutMs, &answer) != 0;
  }
  if (!ok) {
    // The peer is gone or did not answer in time: nobody will read the block.
    ipclog::Write(u"peer window %u did not take the message (error %u): lost",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(record->peer)), GetLastError());
    CloseBlock(mapping);
    return false;
  }
  return true;
}

void CIPCChannel::ReceiveBlock(DWORD low, DWORD high) {
  const DWORD sender = win32::MessageSenderProcessId();
  if (!m_peers.Contains(sender)) {
    ipclog::Write(u"block from process %u refused: not a peer", sender);
    return;
  }
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, MakeBlockName(low, high));
  // After a timed-out send the sender has closed its block, so a late notice may find no name and
  // nothing is delivered.
  if (!mapping) return;
  const auto* view = static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (!view) {
    CloseHandle(mapping);
    return;
  }
  MEMORY_BASIC_INFORMATION info{};
  // The region is counted in whole pages: with 4096-byte pages a 42-byte block reports 4096, so
  // the count read from the block is limited to 4076.
  const SIZE_T size = VirtualQuery(view, &info, sizeof info) ? info.RegionSize : 0;
  if (size < kHeaderSize) {
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return;
  }
  const HWND senderWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(ReadU64(view)));
  const WPARAM senderHandle = static_cast<WPARAM>(ReadU64(view + 8));
  DWORD bytes = 0;
  std::memcpy(&bytes, view + 16, 4);
  bytes = static_cast<DWORD>(std::min<SIZE_T>(bytes, size - kHeaderSize));
  // Sent, not posted: DeliverText copies the text before this returns, while the view is still
  // mapped.
  SendMessageW(GetWindow(), kBlockText, bytes, reinterpret_cast<LPARAM>(view + kHeaderSize));
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  // The notice goes only to a window of the process that sent the block.
  DWORD windowProcess = 0;
  if (GetWindowThreadProcessId(senderWindow, &windowProcess) && windowProcess == sender)
    PostMessageW(senderWindow, CloseMessage(), senderHandle, 0);
}

void CIPCChannel::DeliverText(DWORD bytes, const BYTE* text) {
  if (!m_owner || !IsWindow(m_owner)) return;
  std::u16string copy;
  if (text) {
    // An odd last byte is dropped. The text is then cut at its first NUL, so 22 bytes give 11
    // units and a text of at most 10.
    const size_t units = bytes / 2;
    copy.resize(units);
    std::memcpy(&copy[0], text, units * 2);
    copy.resize(std::find(copy.begin(), copy.end(), u'\0') - copy.begin());
  }
  auto message = std::make_unique<CParasHelper>(CString(copy));
  // Copied now because the message is moved into the post and the log line still needs its name.
  const CString name = message->m_name;
  if (!postbox::Post(m_owner, m_ownerMessage, std::move(message)))
    ipclog::Write(u"owner window took no message \"%s\", error %u", name.GetString(),
                  GetLastError());
}

void CIPCChannel::CloseBlock(HANDLE mapping) {
  // The handle is passed by value, so it stays valid when the erase removes the map entry it came
  // from.
  CloseHandle(mapping);
  m_blocks.erase(mapping);
  if (m_blocks.empty() && GetWindow()) KillTimer(GetWindow(), kSweepTimer);
}

// Frees blocks whose peer window went away without a close notice; those of existing windows stay
// open.
void CIPCChannel::SweepOrphanBlocks() {
  for (auto it = m_blocks.begin(); it != m_blocks.end();) {
    if (IsWindow(it->second.peer)) {
      ++it;
      continue;
    }
    CloseHandle(it->first);
    it = m_blocks.erase(it);
  }
  if (m_blocks.empty()) KillTimer(GetWindow(), kSweepTimer);
}

void CIPCChannel::CloseAllBlocks() {
  for (const auto& block : m_blocks) CloseHandle(block.first);
  m_blocks.clear();
}
