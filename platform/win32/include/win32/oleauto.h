// Automation basics (the oleaut32 subset): BSTR, VARIANT, DISPPARAMS,
// IDispatch and DispCallFunc. Included by win32/com.h.
#pragma once

#include "win32/com.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// BSTR: counted wide text. The byte count sits in the 4 bytes before the
// first unit and a NUL follows the text; a null BSTR is the empty text.
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef short VARIANT_BOOL;
typedef WORD VARTYPE;
typedef LONG DISPID;
typedef DWORD LCID;
typedef double DATE;

#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u

// SysAllocString: a copy of the NUL-terminated text; null for a null text or
// when memory runs out. The caller frees it with SysFreeString.
BSTR SysAllocString(const OLECHAR* text);
// SysAllocStringLen: `length` units copied from text (or left zeroed when text is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// SysAllocStringByteLen: `bytes` bytes copied from the narrow buffer (zeroed when null).
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);
// SysReAllocString(Len): replaces *target with a new copy; FALSE when memory runs out.
INT SysReAllocString(BSTR* target, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// SysFreeString: frees a BSTR of these functions; null is accepted.
void SysFreeString(BSTR text);
// SysStringLen / SysStringByteLen: the stored length in units / bytes (0 for null).
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;
struct tagVARIANT;
typedef tagVARIANT VARIANT;

// VARIANT: 24 bytes, the value after the type and three reserved words.
struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    short iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    BYTE* pbVal;
    short* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR cVal;
    WORD uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    WORD* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    INT_PTR intPtrVal;
    UINT_PTR uintPtrVal;
    struct {
      PVOID pvRecord;
      PVOID pRecInfo;
    } brecVal;  // records are not kept here; the member gives the union its size
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on a 64-bit system");

#define V_VT(v) ((v)->vt)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)

// VariantInit: makes the variant VT_EMPTY.
void VariantInit(VARIANTARG* v);
// VariantClear: frees what the variant owns (a BSTR, a reference) and makes it
// VT_EMPTY; DISP_E_BADVARTYPE for a type this subset does not know (arrays).
HRESULT VariantClear(VARIANTARG* v);
// VariantCopy: clears dest, then copies src (a new BSTR, an AddRef'ed reference).
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);

struct DISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order: the last one first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

#define DISPATCH_METHOD 0x1u
#define DISPATCH_PROPERTYGET 0x2u
#define DISPATCH_PROPERTYPUT 0x4u
#define DISPATCH_PROPERTYPUTREF 0x8u
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

#define DISP_E_UNKNOWNINTERFACE static_cast<HRESULT>(0x80020001)
#define DISP_E_MEMBERNOTFOUND static_cast<HRESULT>(0x80020003)
#define DISP_E_PARAMNOTFOUND static_cast<HRESULT>(0x80020004)
#define DISP_E_TYPEMISMATCH static_cast<HRESULT>(0x80020005)
#define DISP_E_UNKNOWNNAME static_cast<HRESULT>(0x80020006)
#define DISP_E_BADVARTYPE static_cast<HRESULT>(0x80020008)
#define DISP_E_EXCEPTION static_cast<HRESULT>(0x80020009)
#define DISP_E_BADPARAMCOUNT static_cast<HRESULT>(0x8002000E)
#define DISP_E_BADCALLEE static_cast<HRESULT>(0x80020010)

// Type information is not kept here: GetTypeInfo answers E_NOTIMPL everywhere.
struct ITypeInfo;

struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) PURE;
  STDMETHOD(Invoke)
  (DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
   EXCEPINFO* excepInfo, UINT* argErr) PURE;
};
typedef IDispatch* LPDISPATCH;
DECLARE_UUIDOF(IDispatch, "00020400-0000-0000-C000-000000000046")
#define IID_IDispatch __uuidof(IDispatch)

enum CALLCONV { CC_FASTCALL = 0, CC_CDECL = 1, CC_PASCAL = 2, CC_STDCALL = 4, CC_SYSCALL = 6 };

// DispCallFunc: calls a function with arguments taken from variants, each read
// as the type given for it. With an instance, `offset` is the byte offset of
// the function's slot in the instance's vtable and the instance goes first;
// without one, `offset` is the function's address. Arguments and the result
// are of integer, pointer, BSTR, interface or VT_BYREF types, at most 16;
// anything else answers DISP_E_BADVARTYPE. The result (when vtReturn is not
// VT_EMPTY/VT_VOID) is stored in *result with that type. Calling
// conventions are one on this system: every CALLCONV value is accepted.
HRESULT DispCallFunc(void* instance, ULONG_PTR offset, CALLCONV cc, VARTYPE vtReturn, UINT count,
                     VARTYPE* types, VARIANTARG** args, VARIANT* result);
