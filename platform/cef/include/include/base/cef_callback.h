// Bound closures: a callable with its arguments, run once.
#pragma once

#include <functional>
#include <utility>

namespace base {

// OnceClosure: runs once; empty when default-constructed.
class OnceClosure {
 public:
  OnceClosure() = default;
  template <class F, class = std::enable_if_t<!std::is_same<std::decay_t<F>, OnceClosure>::value>>
  OnceClosure(F&& f) : f_(std::forward<F>(f)) {}
  OnceClosure(OnceClosure&&) = default;
  OnceClosure& operator=(OnceClosure&&) = default;
  OnceClosure(const OnceClosure&) = delete;
  OnceClosure& operator=(const OnceClosure&) = delete;
  explicit operator bool() const { return static_cast<bool>(f_); }
  bool is_null() const { return !f_; }
  // Run: calls the closure and empties it.
  void Run() && {
    auto f = std::move(f_);
    f_ = nullptr;
    if (f) f();
  }

 private:
  std::function<void()> f_;
};

typedef OnceClosure RepeatingClosure;

// BindOnce: binds a function (or a method with its object first) to its arguments.
template <class F, class... Args>
OnceClosure BindOnce(F&& f, Args&&... args) {
  return OnceClosure(std::bind(std::forward<F>(f), std::forward<Args>(args)...));
}

}  // namespace base
