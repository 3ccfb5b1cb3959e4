// Callbacks for work that finishes later.
#pragma once

#include "include/cef_base.h"

class CefCallback : public virtual CefBaseRefCounted {
 public:
  // Continue: go on with the request.
  virtual void Continue() = 0;
  // Cancel: give the request up.
  virtual void Cancel() = 0;
};

class CefCompletionCallback : public virtual CefBaseRefCounted {
 public:
  // OnComplete: called once when the work is done.
  virtual void OnComplete() = 0;
};
