// The processes whose blocks a channel takes: the browser processes that the
// application started, or, in a browser process, the application.
#pragma once

#include <mutex>
#include <set>

#include "win32.h"

class CIPCPeers {
 public:
  // Add: accepts blocks sent by the process from now on.
  void Add(DWORD processId);
  // Remove: refuses the process's blocks from now on.
  void Remove(DWORD processId);
  // Contains: true when the process is a peer.
  bool Contains(DWORD processId) const;

 private:
  mutable std::mutex m_lock;
  std::set<DWORD> m_ids;
};
