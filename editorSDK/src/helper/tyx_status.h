// Process-wide status object; its init writes the SDK banner into the log.
#pragma once

class TYXStatus {
 public:
  // The singleton, created on first use under a once-only guard.
  static TYXStatus* instance();

  // Logs "TYXStatus init." (level 2 or less) and the version line.
  void init();

  // Stores an opaque context pointer; update logs only while it is set.
  void setContext(void* p);
  void update(const char* name, unsigned status);

 private:
  TYXStatus() = default;
  void* m_context = nullptr;
};
