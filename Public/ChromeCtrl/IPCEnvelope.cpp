/*
 * Peels a matching envelope off a received message in place, so that later dispatch sees the inner
 * name and parameters.
 */
#include "IPCEnvelope.h"

namespace {

bool Unwrap(LPCTSTR envelope, int textIndex, int tagIndex, CString& name,
            std::unique_ptr<CParasHelper>& message, CString& tag) {
  tag.Empty();
  if (!message || name != envelope) return false;
  tag = message->GetParam(tagIndex);
  // GetParam yields the inner text before reset deletes the outer message that holds it.
  message.reset(new CParasHelper(message->GetParam(textIndex)));
  name = message->m_name;
  return true;
}

}  // namespace

bool UnwrapIPCRequest(CString& name, std::unique_ptr<CParasHelper>& message, CString& tag) {
  return Unwrap(u"IPC_SendRequest", 0, 1, name, message, tag);
}

bool UnwrapIPCResponse(CString& name, std::unique_ptr<CParasHelper>& message, CString& tag) {
  return Unwrap(u"IPC_SendResponse", 1, 0, name, message, tag);
}
