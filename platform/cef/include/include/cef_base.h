// The reference-counted base of every CEF object, and the macro that
// implements the counting in a concrete class.
#pragma once

#include <atomic>

#include "include/internal/cef_ptr.h"
#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"
#include "include/internal/cef_types_wrappers.h"

class CefBaseRefCounted {
 public:
  // AddRef: one more reference.
  virtual void AddRef() const = 0;
  // Release: one reference less; true when that was the last and the object is gone.
  virtual bool Release() const = 0;
  // HasOneRef: true when exactly one reference is held.
  virtual bool HasOneRef() const = 0;
  // HasAtLeastOneRef: true when any reference is held.
  virtual bool HasAtLeastOneRef() const = 0;

 protected:
  virtual ~CefBaseRefCounted() {}
};

// The counter a class embeds through IMPLEMENT_REFCOUNTING.
class CefRefCount {
 public:
  CefRefCount() : count_(0) {}
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const { return count_.load(std::memory_order_acquire) > 0; }

 private:
  mutable std::atomic<int> count_;
  CefRefCount(const CefRefCount&) = delete;
  CefRefCount& operator=(const CefRefCount&) = delete;
};

#define IMPLEMENT_REFCOUNTING(ClassName)                                   \
 public:                                                                   \
  void AddRef() const override { ref_count_.AddRef(); }                    \
  bool Release() const override {                                          \
    if (ref_count_.Release()) {                                            \
      delete static_cast<const ClassName*>(this);                          \
      return true;                                                         \
    }                                                                      \
    return false;                                                          \
  }                                                                        \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }       \
  bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); } \
                                                                           \
 private:                                                                  \
  CefRefCount ref_count_

#ifndef DISALLOW_COPY_AND_ASSIGN
#define DISALLOW_COPY_AND_ASSIGN(TypeName) \
  TypeName(const TypeName&) = delete;      \
  TypeName& operator=(const TypeName&) = delete
#endif
