// The request and response envelopes of the channel, unwrapped by an owner
// window before it dispatches a received message.
#pragma once

#include <memory>

#include "ParasHelper.h"

// UnwrapIPCRequest: for "IPC_SendRequest" (parameter 0 the inner text, 1 the
// tag) replaces the message and the name by the inner ones, sets the tag and
// returns true; otherwise empties the tag and returns false.
bool UnwrapIPCRequest(CString& name, std::unique_ptr<CParasHelper>& message, CString& tag);
// UnwrapIPCResponse: the same for "IPC_SendResponse" (parameter 0 the tag, 1 the inner text).
bool UnwrapIPCResponse(CString& name, std::unique_ptr<CParasHelper>& message, CString& tag);
