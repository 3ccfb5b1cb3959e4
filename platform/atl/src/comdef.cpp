// The raising and texts of the compiler's COM support classes.
#include "comdef.h"

// Throws COM result codes as _com_error, gives such an error a readable text, and converts a
// _bstr_t to UTF-8 on request. Both texts are built at first use and kept.
void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

LPCWSTR _com_error::ErrorMessage() const {
  if (m_message.empty()) {
    struct Name {
      HRESULT hr;
      const char16_t* text;
    };
    static const Name names[] = {
        {E_POINTER, u"Invalid pointer"},
        {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
        {E_NOINTERFACE, u"No such interface supported"},
        {E_INVALIDARG, u"The parameter is incorrect."},
        {E_NOTIMPL, u"Not implemented"},
        {E_FAIL, u"Unspecified error"},
        {E_UNEXPECTED, u"Catastrophic failure"},
        {E_ACCESSDENIED, u"Access is denied."},
    };
    for (const Name& n : names)
      if (n.hr == m_hresult) m_message = n.text;
    // A code outside the table shows its number: 0x80070002 gives "Unknown error 0x80070002".
    if (m_message.empty())
      m_message = win32::FormatWide(u"Unknown error 0x%08X", static_cast<unsigned>(m_hresult));
  }
  return m_message.c_str();
}

_bstr_t::operator const char*() const {
  if (!m_data) return nullptr;
  if (!m_data->narrowReady) {
    // Passing the length keeps embedded nulls in the converted text; the returned pointer belongs
    // to m_data.
    m_data->narrow = win32::Utf16ToUtf8(std::u16string(m_data->text, SysStringLen(m_data->text)));
    m_data->narrowReady = true;
  }
  return m_data->narrow.c_str();
}
