// Script values and contexts of the page side.
//
// A context is a frame's script world; values are kept on this side and
// cross to the page when a call returns or a context is set up. Functions
// made with CreateFunction run their handler here when the page calls them.
#pragma once

#include <vector>

#include "include/cef_base.h"

class CefBrowser;
class CefFrame;
class CefV8Value;
class CefV8Exception;

typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;
typedef cef_v8_propertyattribute_t PropertyAttribute;

class CefV8Context : public virtual CefBaseRefCounted {
 public:
  // GetCurrentContext / GetEnteredContext: the context of the call in
  // progress (a page function or OnContextCreated), or null.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  static CefRefPtr<CefV8Context> GetEnteredContext();
  // InContext: true inside such a call.
  static bool InContext();

  // IsValid: false once the page's document is gone.
  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  // GetGlobal: the window object.
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  // Enter / Exit: make this the current context; paired.
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
};

class CefV8Handler : public virtual CefBaseRefCounted {
 public:
  // Execute: the page called the function name; set retval to answer it, or
  // exception to throw in the page. True when handled.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

class CefV8Value : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int32_t value);
  static CefRefPtr<CefV8Value> CreateUInt(uint32_t value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  // CreateObject: a plain object (accessors and interceptors are not offered: pass null).
  static CefRefPtr<CefV8Value> CreateObject(std::nullptr_t accessor, std::nullptr_t interceptor);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  // CreateFunction: a function named name whose calls reach handler.
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  // IsInt: a number that fits int32 without a fraction; IsUInt: the same for uint32.
  virtual bool IsInt() = 0;
  virtual bool IsUInt() = 0;
  virtual bool IsDouble() = 0;
  virtual bool IsString() = 0;
  virtual bool IsObject() = 0;
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;
  // Getters answer false, 0 or empty for another kind of value.
  virtual bool GetBoolValue() = 0;
  virtual int32_t GetIntValue() = 0;
  virtual uint32_t GetUIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual CefString GetStringValue() = 0;
  // Object properties; false for a value that is not an object.
  virtual bool HasValue(const CefString& key) = 0;
  virtual bool DeleteValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) = 0;
  virtual bool GetKeys(std::vector<CefString>& keys) = 0;
  // Array elements.
  virtual int GetArrayLength() = 0;
  virtual bool HasValue(int index) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
  // Functions.
  virtual CefString GetFunctionName() = 0;
  virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;
};
