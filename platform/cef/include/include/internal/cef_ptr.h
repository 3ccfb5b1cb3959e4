// Counted references to CEF objects.
#pragma once

#include <cstddef>
#include <utility>

// Holds one counted reference to a CEF object. Taking a raw pointer calls AddRef, and destroying
// or replacing the reference calls Release. Copies go through the raw pointer paths and so add a
// count of their own, while a move within the same type hands its count over untouched. Null is an
// ordinary state that skips the counting.
template <class T>
class CefRefPtr {
 public:
  typedef T element_type;
  CefRefPtr() : ptr_(nullptr) {}
  CefRefPtr(std::nullptr_t) : ptr_(nullptr) {}
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& r) : CefRefPtr(r.ptr_) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& r) : CefRefPtr(r.get()) {}
  CefRefPtr(CefRefPtr&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
  template <class U>
  CefRefPtr(CefRefPtr<U>&& r) noexcept : ptr_(r.get()) {
    // Another instantiation's ptr_ is private, so the count cannot simply be taken over. It is
    // added here before r gives up its own; the other order could destroy the object in between.
    if (ptr_) ptr_->AddRef();
    r = nullptr;
  }
  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }

  CefRefPtr& operator=(T* p) {
    // AddRef comes before Release so that assigning the pointer already held works: a count of 1
    // goes to 2 and back to 1 instead of reaching 0.
    if (p) p->AddRef();
    T* old = ptr_;
    ptr_ = p;
    if (old) old->Release();
    return *this;
  }
  CefRefPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }
  CefRefPtr& operator=(const CefRefPtr& r) { return *this = r.ptr_; }
  template <class U>
  CefRefPtr& operator=(const CefRefPtr<U>& r) {
    return *this = r.get();
  }
  CefRefPtr& operator=(CefRefPtr&& r) noexcept {
    // Without this test a self-move would null ptr_ and release the object still wanted.
    if (this != &r) {
      T* old = ptr_;
      ptr_ = r.ptr_;
      r.ptr_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator!() const { return ptr_ == nullptr; }
  void swap(CefRefPtr& r) noexcept { std::swap(ptr_, r.ptr_); }

 private:
  T* ptr_;
};

template <class T, class U>
bool operator==(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() != b.get();
}
template <class T>
bool operator==(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() == nullptr;
}
template <class T>
bool operator!=(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() != nullptr;
}
template <class T>
bool operator==(const CefRefPtr<T>& a, const T* b) {
  return a.get() == b;
}
template <class T>
bool operator!=(const CefRefPtr<T>& a, const T* b) {
  return a.get() != b;
}

template <class T>
using CefRawPtr = T*;

template <class T>
using scoped_refptr = CefRefPtr<T>;
