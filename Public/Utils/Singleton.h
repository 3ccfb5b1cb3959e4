// The one-instance base of the shell's managers (logger, settings, user record).
#pragma once

template <typename T>
class Singleton {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  // GetInstance: the one instance, made on the first call (concurrent first
  // calls make it once) and destroyed at process exit. The class names
  // Singleton<T> a friend when its constructor is not public.
  static T* GetInstance() {
    static T instance;
    return &instance;
  }

 protected:
  Singleton() = default;
  virtual ~Singleton() = default;
};
