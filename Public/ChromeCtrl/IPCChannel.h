// One side of the IPC link: a thread with a message-only window that writes
// message texts into named shared-memory blocks for the peer's channel and
// hands the texts it receives to its owner window as new message objects.
#pragma once

#include <atomic>
#include <map>

#include "BaseThreadWnd.h"
#include "IPCPeers.h"
#include "ParasHelper.h"

class CIPCChannel : public CBaseThreadWnd<CIPCChannel> {
 public:
  // Messages of the channel to its own window.
  static constexpr UINT kBlockText = 0x500;
  static constexpr UINT kSendPosted = 0x501;
  static constexpr UINT kSendSync = 0x502;
  // A synchronous send gives up after this long and reports the message lost.
  static constexpr DWORD kSyncSendTimeoutMs = 2000;
  // How often blocks whose peer window is gone are looked for.
  static constexpr UINT kOrphanSweepMs = 1000;

  CIPCChannel();
  // Stops the channel; the object outlives its thread.
  ~CIPCChannel() override;

  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD mapId) override;
  // IsConnected: the thread runs and its window exists.
  virtual BOOL IsConnected() const;
  // OnCreate: the window's creation; answers 0.
  virtual LRESULT OnCreate();
  // OnDestroy: drops the sends still queued and ends the thread's loop.
  virtual LRESULT OnDestroy();

  // Start: received messages go to the owner window (of this process) as
  // ownerMessage, each a new CParasHelper the owner takes with
  // postbox::Take<CParasHelper>(owner, ownerMessage, wParam) and then owns; one
  // the owner never takes is freed when the owner window goes. Starts the
  // thread and waits up to about 500 ms for its window. True when connected.
  BOOL Start(HWND owner, UINT ownerMessage);
  // Stop: closes the window and waits up to 1000 ms for the thread.
  void Stop();
  // Send: the message's text to the peer channel window, posted (the result
  // of the post) or synchronously (1 once the peer's channel has handled the
  // block's notice, 0 when the peer is gone or did not answer in time: the
  // message is lost). 0 when not connected. The message stays the caller's.
  int Send(HWND peer, const CParasHelper* message, BOOL posted);

  // Peers: the processes whose blocks are taken; all others are refused unread.
  CIPCPeers& Peers() { return m_peers; }
  // GetChannelWindow: the channel window, null until the thread has made it.
  HWND GetChannelWindow() const { return GetWindow(); }
  // GetThreadHandle: the channel thread, null until started and after Stop.
  HANDLE GetThreadHandle() const { return m_hThread; }

  // ThreadProc: the channel thread (param: the channel).
  static DWORD ThreadProc(LPVOID param);
  // MakeBlockName: "SELVANE_IPC_FILE_%ld_%ld" of the counter's two halves, signed.
  static CString MakeBlockName(DWORD low, DWORD high);
  // StartMessage / CloseMessage: the registered numbers, registered on first use.
  static UINT StartMessage();
  static UINT CloseMessage();

 private:
  struct SendRecord {
    HWND peer;
    CString text;
  };
  // A block created and not yet closed: the peer window it went to and that
  // window's process, the only one whose close notice is taken.
  struct OpenBlock {
    HWND peer;
    DWORD process;
  };

  bool SendRecordNow(SendRecord* record, bool posted);
  void ReceiveBlock(DWORD low, DWORD high);
  void DeliverText(DWORD bytes, const BYTE* text);
  void CloseBlock(HANDLE mapping);
  void SweepOrphanBlocks();
  void CloseAllBlocks();

  HWND m_owner = nullptr;
  UINT m_ownerMessage = 0;
  HANDLE m_hThread = nullptr;
  HANDLE m_hThreadGuard = nullptr;  // kept past Stop so the destructor can wait
  std::atomic<bool> m_running{false};
  CIPCPeers m_peers;
  std::map<HANDLE, OpenBlock> m_blocks;
};
