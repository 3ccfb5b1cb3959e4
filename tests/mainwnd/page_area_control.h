// A page-area control for the main-window tests: a skinned-UI control that
// only has a rectangle; every other operation answers E_NOTIMPL.
#pragma once

#include "pelm.h"

namespace mainwndtest {

// Stands in for a laid-out control: GetRect hands out the stored rectangle and SetRect replaces
// it. To callers it looks visible and childless, and redraw and relayout succeed without doing
// anything. Its life is ruled by a reference count that starts at zero, so the first holder must
// call AddRef, and the Release that returns the count to zero deletes the object.
class PageAreaControl final : public PelmUI::Ipelm_control {
 public:
  explicit PageAreaControl(const RECT& rect) : rect_(rect) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(PelmUI::Ipelm_control)) {
      *out = this;
      // The pointer handed out carries its own reference, which the caller has to give back with
      // Release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    // The out pointer is cleared before failing, so a caller never keeps a stale value.
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetRect(RECT* rect) override {
    if (!rect) return E_POINTER;
    *rect = rect_;
    return S_OK;
  }
  STDMETHODIMP SetRect(const RECT* rect, BOOL) override {
    // A null rectangle leaves the old one in place and still reports success.
    if (rect) rect_ = *rect;
    return S_OK;
  }
  // The order of overrides here does not affect callers, since the base interface fixes the layout
  // of the method table.
  PELM_SLOT_IMPL(3) PELM_SLOT_IMPL(4) PELM_SLOT_IMPL(5) PELM_SLOT_IMPL(6)
  STDMETHODIMP PutProperties(IUnknown*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperties(IUnknown**, DWORD) override { return E_NOTIMPL; }
  PELM_SLOT_IMPL(9) PELM_SLOT_IMPL(10) PELM_SLOT_IMPL(11) PELM_SLOT_IMPL(12) PELM_SLOT_IMPL(13)
  PELM_SLOT_IMPL(14) PELM_SLOT_IMPL(15) PELM_SLOT_IMPL(18) PELM_SLOT_IMPL(19) PELM_SLOT_IMPL(20)
  PELM_SLOT_IMPL(21) PELM_SLOT_IMPL(22)
  STDMETHODIMP ModifyStyle(DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP_(BOOL) IsVisible() override { return TRUE; }
  PELM_SLOT_IMPL(25) PELM_SLOT_IMPL(26) PELM_SLOT_IMPL(27)
  STDMETHODIMP ModifyState(DWORD, DWORD, BOOL) override { return E_NOTIMPL; }
  PELM_SLOT_IMPL(29) PELM_SLOT_IMPL(30) PELM_SLOT_IMPL(31) PELM_SLOT_IMPL(32) PELM_SLOT_IMPL(33)
  PELM_SLOT_IMPL(34)
  STDMETHODIMP GetMarkupNode(PelmUI::Ipelm_markup**) override { return E_NOTIMPL; }
  PELM_SLOT_IMPL(36)
  STDMETHODIMP_(int) GetIndex() override { return -1; }
  PELM_SLOT_IMPL(38)
  STDMETHODIMP Redraw(BOOL) override { return S_OK; }
  PELM_SLOT_IMPL(40) PELM_SLOT_IMPL(41) PELM_SLOT_IMPL(42) PELM_SLOT_IMPL(43) PELM_SLOT_IMPL(44)
  PELM_SLOT_IMPL(45) PELM_SLOT_IMPL(46) PELM_SLOT_IMPL(47) PELM_SLOT_IMPL(48) PELM_SLOT_IMPL(49)
  PELM_SLOT_IMPL(50) PELM_SLOT_IMPL(51) PELM_SLOT_IMPL(52) PELM_SLOT_IMPL(53) PELM_SLOT_IMPL(54)
  PELM_SLOT_IMPL(55) PELM_SLOT_IMPL(56) PELM_SLOT_IMPL(57) PELM_SLOT_IMPL(58)
  STDMETHODIMP GetChild(int, PelmUI::Ipelm_control**) override { return E_INVALIDARG; }
  // Agrees with GetChild, which refuses every index.
  STDMETHODIMP_(int) GetChildCount() override { return 0; }
  STDMETHODIMP AppendChild(PelmUI::Ipelm_control*) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveChild(PelmUI::Ipelm_control*) override { return E_NOTIMPL; }
  PELM_SLOT_IMPL(63) PELM_SLOT_IMPL(64) PELM_SLOT_IMPL(65)
  STDMETHODIMP FindChild(WORD, BOOL, PelmUI::Ipelm_control** found) override {
    // S_FALSE passes a SUCCEEDED test, so the cleared pointer is what tells a caller that nothing
    // was found.
    if (found) *found = nullptr;
    return S_FALSE;
  }
  PELM_SLOT_IMPL(67)
  STDMETHODIMP Relayout() override { return S_OK; }
  STDMETHODIMP ReorderChildren(PelmUI::Ipelm_control*, PelmUI::Ipelm_control*) override { return E_NOTIMPL; }
  PELM_SLOT_IMPL(70)
  STDMETHODIMP SetPanel(PelmUI::Ipelm_panel*) override { return E_NOTIMPL; }
  PELM_SLOT_IMPL(72) PELM_SLOT_IMPL(73)
  STDMETHODIMP SetBackgroundImage(int) override { return E_NOTIMPL; }

 private:
  // Being private, it rules out stack objects and a delete from outside; Release is the way to end
  // one.
  ~PageAreaControl() = default;
  RECT rect_;
  ULONG refs_ = 0;
};

}  // namespace mainwndtest
