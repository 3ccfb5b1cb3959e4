// The message sink of a task manager: a hidden message-only window on the
// thread that makes it, plus a map from message number to a handler of the
// manager. Workers post results to the window; the handlers then run on the
// window's thread.
#pragma once

#include <map>
#include <memory>

#include "PostBox.h"
#include "win32.h"

// The window side, shared by every sink: one window procedure, which hands
// each message to the sink stored in the window's user data.
class CMessageSinkBase {
 public:
  // Dispatch: the handler's answer for a message with a handler, else 0.
  virtual LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual ~CMessageSinkBase();

  // GetHwnd: the sink's window, null when it could not be made.
  HWND GetHwnd() const { return hwnd_; }
  // Post: PostMessageW to the sink's window; FALSE when it is gone.
  BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) const;
  // PostRecord: a heap record handed to the sink's window (its ticket in
  // wParam, taken back with TakePostedRecord); freed when the post fails or
  // the window goes before it is taken.
  template <class Record>
  BOOL PostRecord(UINT message, std::unique_ptr<Record> record, LPARAM lParam) const {
    return hwnd_ != nullptr && postbox::Post(hwnd_, message, std::move(record), lParam);
  }
  // DestroyWindow: destroys the window when it exists, frees the records
  // still waiting for it and forgets it. Its thread only.
  void DestroySinkWindow();

 protected:
  // Registers "HalvoVelmirMsgDelegateWnd<tick>" (a name taken already is
  // fine: every sink has the same procedure) and makes the hidden window.
  CMessageSinkBase();

 private:
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

template <class T>
class CMessageCallbackSink : public CMessageSinkBase {
 public:
  typedef LRESULT (T::*Handler)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  explicit CMessageCallbackSink(T* owner) : owner_(owner) {}
  // Clears the handlers, then destroys the window.
  ~CMessageCallbackSink() override {
    ClearHandlers();
    DestroySinkWindow();
  }

  LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    auto it = handlers_.find(message);
    if (it == handlers_.end() || owner_ == nullptr || it->second == nullptr) return 0;
    return (owner_->*(it->second))(hwnd, message, wParam, lParam);
  }
  // Register: the handler for a message number (replacing an earlier one).
  void Register(UINT message, Handler handler) { handlers_[message] = handler; }
  // ClearHandlers: messages still queued for the window then run nothing.
  void ClearHandlers() { handlers_.clear(); }

 private:
  T* owner_;
  std::map<UINT, Handler> handlers_;
};
