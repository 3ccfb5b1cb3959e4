// Inner helpers of the value classes.
#pragma once

#include "include/cef_process_message.h"

namespace cefimpl {

// SealMessage: makes a message of this library read-only for sending;
// null for a message of another origin.
CefRefPtr<CefProcessMessage> SealMessage(CefRefPtr<CefProcessMessage> message);

}  // namespace cefimpl
