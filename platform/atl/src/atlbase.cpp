// The module's termination functions.
#include "atlbase.h"

#include <new>

namespace ATL {

struct CAtlModule::TermEntry {
  _ATL_TERMFUNC func;
  DWORD_PTR data;
  TermEntry* next;
};

CAtlModule::CAtlModule() {
  m_csTerm.Init();
  _pAtlModule = this;
}

CAtlModule::~CAtlModule() {
  Term();
  m_csTerm.Term();
  if (_pAtlModule == this) _pAtlModule = nullptr;
}

HRESULT CAtlModule::AddTermFunc(_ATL_TERMFUNC func, DWORD_PTR data) {
  if (!func) return E_INVALIDARG;
  auto* e = new (std::nothrow) TermEntry{func, data, nullptr};
  if (!e) return E_OUTOFMEMORY;
  CComCritSecLock<CComCriticalSection> lock(m_csTerm);
  e->next = m_pTermFuncs;
  m_pTermFuncs = e;
  return S_OK;
}

void CAtlModule::Term() {
  TermEntry* list = nullptr;
  {
    CComCritSecLock<CComCriticalSection> lock(m_csTerm);
    list = m_pTermFuncs;
    m_pTermFuncs = nullptr;
  }
  while (list) {
    TermEntry* next = list->next;
    list->func(list->data);
    delete list;
    list = next;
  }
}

}  // namespace ATL
