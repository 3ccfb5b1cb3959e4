// The host's process object base: the command line parsed once into
// parameters, and the folders the host derives from the installation.
#pragma once

#include <atlapp.h>

#include <map>

#include "win32.h"

class CApplication : public WTL::CMessageFilter {
 public:
  CApplication() = default;
  // PreTranslateMessage: the message-filter hook; takes nothing.
  BOOL PreTranslateMessage(MSG* msg) override { return FALSE; }
  virtual ~CApplication() = default;
  virtual bool StartIPC() = 0;
  virtual int Shutdown() = 0;
  // Run: StartIPC, then a message loop until WM_QUIT, then Shutdown; the quit code.
  virtual int Run(LPCWSTR commandLine, int show);
  virtual bool OnIdleHook() { return true; }
  // OnIPCProcessMessage: 1 when handled; the base handles nothing.
  virtual int OnIPCProcessMessage(const CString& name, void* message, LPCWSTR token) { return 0; }
  virtual void OnParameters(const std::map<CString, CString>& parameters, int flag) {}
  // NextId: a process-wide counter from 1 on.
  virtual LONG NextId();

  // ParseCommandLine: fills the parameters once from the text ("-key:value",
  // "--key=value", "/key value"); the first occurrence of a key wins.
  void ParseCommandLine(LPCWSTR commandLine, int show);
  // GetParameter: the value, empty when the key is absent.
  CString GetParameter(LPCWSTR key) const;
  // GetParameterInt: the value as a decimal integer; 0 when absent or not a number.
  int GetParameterInt(LPCWSTR key) const;
  const std::map<CString, CString>& Parameters() const { return m_parameters; }
  const CString& CommandLineText() const { return m_commandLine; }

 protected:
  HINSTANCE m_hInstance = nullptr;
  std::map<CString, CString> m_parameters;
  CString m_commandLine;
  int m_show = 0;
};

// CApplicationReference: the back reference of the host's objects to the process object.
template <typename T>
class CApplicationReference {
 public:
  explicit CApplicationReference(T* application) : m_application(application) {}
  virtual ~CApplicationReference() = default;
  T* GetApplication() const { return m_application; }

 protected:
  T* m_application;
};

// The host library's module handle, recorded when the library is attached.
HINSTANCE HostModuleInstance();
// GetInstallDir: "InstPath" of HKCU\Software\Lumetra, else the application-data folder + "\Lumetra".
CString GetInstallDir();
// GetChromeDataRoot: the installation folder + "\User Data\Chrome\".
CString GetChromeDataRoot();
// GetChromeDataPath: the data root followed by the relative path.
CString GetChromeDataPath(LPCWSTR relative);
// The developer-tools switch of the browser process ("enable-f12" equal to "1").
bool DevToolsEnabled();
void SetDevToolsEnabled(bool enabled);
// ReadDecimal: leading blanks, an optional sign, digits up to the first other character.
int ReadDecimal(const CString& text);
