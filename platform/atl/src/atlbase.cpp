// The module's termination functions.
#include "atlbase.h"

#include <new>

#include "atlcom.h"

namespace ATL {

// Runs registered functions and drops cached class factories when a module shuts down. AddTermFunc
// pushes entries at the head, so Term calls the newest first. Term detaches the whole list under
// the lock, then runs it unlocked; an entry added meanwhile waits for the next Term.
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

CComModule::~CComModule() {
  // The base destructor runs CAtlModule::Term once more; entries already run are gone from the
  // list, so none runs twice.
  Term();
  m_csObjMap.Term();
}

void CComModule::Term() {
  {
    CComCritSecLock<CComCriticalSection> lock(m_csObjMap);
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e && e->pclsid; ++e) {
      if (e->pCF) e->pCF->Release();
      e->pCF = nullptr;
    }
  }
  CAtlModule::Term();
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  return AtlModuleGetClassObject(m_pObjMap, &m_csObjMap, clsid, riid, ppv);
}

}  // namespace ATL
