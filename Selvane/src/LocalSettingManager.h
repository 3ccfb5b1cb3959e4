// The store of Lumetra's user settings: the current user's registry key
// "Software\Lumetra\Settings", read once when the store is first used and kept
// in memory. Readers take a copy; writers hand back a whole changed copy.
#pragma once

#include "LocalSettings.h"
#include "Singleton.h"
#include "win32.h"

class LocalSettingManager : public Singleton<LocalSettingManager> {
 public:
  ~LocalSettingManager() override;

  // GetSettings: a copy of the current settings, taken under the lock.
  LocalSettings GetSettings();
  void GetSettings(LocalSettings& out);
  // Save: makes settings current and writes them (empty folders keep the
  // stored ones; CodecName and the numbers are always written).
  void Save(const LocalSettings& settings);
  // SetReCalcCache: ReCalcCache = 1 in memory only; the next Save stores it.
  void SetReCalcCache();

 private:
  friend class Singleton<LocalSettingManager>;
  LocalSettingManager();
  // Load: reads every value (defaults for what is missing) into the current record.
  void Load();

  LocalSettings current_;
  CRITICAL_SECTION lock_;
};

namespace localsettings {
// InstallFolder: "InstPath" of "Software\Lumetra", else the roaming
// application-data folder's "Lumetra" (created when missing).
CString InstallFolder();
// DefaultExportFolder: the folder exports go to when none is set: the
// drive root's "Lumetra视频" of the original becomes the home folder's.
CString DefaultExportFolder();
}  // namespace localsettings
