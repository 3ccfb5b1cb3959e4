// A program's command line: program, switches ("--name" or "--name=value") and arguments.
#pragma once

#include <map>
#include <vector>

#include "include/cef_base.h"

class CefCommandLine : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefString> ArgumentList;
  typedef std::map<CefString, CefString> SwitchMap;

  // CreateCommandLine: a new, empty, writable command line.
  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // GetGlobalCommandLine: the process's own (read-only) command line.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefCommandLine> Copy() = 0;
  // InitFromArgv: from argc/argv (argv[0] is the program).
  virtual void InitFromArgv(int argc, const char* const* argv) = 0;
  // InitFromString: from one text split as the platform splits command lines.
  virtual void InitFromString(const CefString& command_line) = 0;
  virtual void Reset() = 0;
  // GetArgv: program, switches, then arguments.
  virtual void GetArgv(std::vector<CefString>& argv) = 0;
  virtual CefString GetCommandLineString() = 0;
  virtual CefString GetProgram() = 0;
  virtual void SetProgram(const CefString& program) = 0;
  virtual bool HasSwitches() = 0;
  // HasSwitch / GetSwitchValue: by name without dashes, compared without case.
  virtual bool HasSwitch(const CefString& name) = 0;
  virtual CefString GetSwitchValue(const CefString& name) = 0;
  virtual void GetSwitches(SwitchMap& switches) = 0;
  virtual void AppendSwitch(const CefString& name) = 0;
  virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;
  virtual bool HasArguments() = 0;
  virtual void GetArguments(ArgumentList& arguments) = 0;
  virtual void AppendArgument(const CefString& argument) = 0;
  virtual void PrependWrapper(const CefString& wrapper) = 0;
};
