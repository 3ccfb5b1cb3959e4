/*
 * Keeps a set of process ids under one mutex, so that threads can change and query it
 * concurrently.
 */
#include "IPCPeers.h"

void CIPCPeers::Add(DWORD processId) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_ids.insert(processId);
}

void CIPCPeers::Remove(DWORD processId) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_ids.erase(processId);
}

bool CIPCPeers::Contains(DWORD processId) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_ids.count(processId) != 0;
}
