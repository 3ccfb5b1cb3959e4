// Enumerators of connections and connection points.
#include "atlcom.h"

#include <atomic>
#include <new>
#include <vector>

namespace ATL {
namespace detail {
namespace {

// Enum: an enumerator over a copy of items; Hold/Drop keep each item counted.
template <class I, class Item, const IID* piid>
class Enum final : public I {
 public:
  // The count starts at zero, so whoever creates an enumerator must call AddRef before handing it
  // out, as Make and Clone do.
  Enum(const Item* items, ULONG count) : items_(items, items + count) {
    for (Item& i : items_) Hold(i);
  }
  ~Enum() {
    for (Item& i : items_) Drop(i);
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != __uuidof(IUnknown) && riid != *piid) return E_NOINTERFACE;
    *out = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Next: up to `count` items for the caller (each counted); S_FALSE when fewer.
  STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
    // A null fetched is accepted only for a count of 0 or 1, where the result code alone tells how
    // many items came.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) {
      // The caller owns a reference to each item it gets. With three items and pos_ at 2, Next(2)
      // copies one, sets fetched to 1 and returns S_FALSE; a further call gives 0.
      out[n] = items_[pos_++];
      Hold(out[n]);
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Comparing with what is left avoids adding first and overflowing. With 3 left, Skip(3)
    // reaches the end and returns S_OK, while Skip(4) also stops at the end but returns S_FALSE.
    const size_t left = items_.size() - pos_;
    if (count > left) {
      pos_ = items_.size();
      return S_FALSE;
    }
    pos_ += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(I** copy) override {
    if (!copy) return E_POINTER;
    // The constructor takes fresh references on the copied items, so the clone can outlive this
    // enumerator; the position is carried over separately.
    auto* e = new (std::nothrow) Enum(items_.data(), static_cast<ULONG>(items_.size()));
    if (!e) {
      *copy = nullptr;
      return E_OUTOFMEMORY;
    }
    e->pos_ = pos_;
    e->AddRef();
    *copy = e;
    return S_OK;
  }

 private:
  static void Hold(CONNECTDATA& d) {
    if (d.pUnk) d.pUnk->AddRef();
  }
  static void Drop(CONNECTDATA& d) {
    if (d.pUnk) d.pUnk->Release();
  }
  static void Hold(IConnectionPoint*& p) {
    if (p) p->AddRef();
  }
  static void Drop(IConnectionPoint*& p) {
    if (p) p->Release();
  }

  std::vector<Item> items_;
  size_t pos_ = 0;
  std::atomic<ULONG> refs_{0};
};

template <class E, class I, class Item>
HRESULT Make(const Item* items, ULONG count, I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* e = new (std::nothrow) E(items, count);
  if (!e) return E_OUTOFMEMORY;
  // Raises the count from zero to the caller's one reference; the matching Release deletes the
  // object, whose destructor drops the items.
  e->AddRef();
  *out = e;
  return S_OK;
}

}  // namespace

HRESULT NewConnectionEnumerator(const CONNECTDATA* items, ULONG count, IEnumConnections** out) {
  using E = Enum<IEnumConnections, CONNECTDATA, &__uuidof(IEnumConnections)>;
  return Make<E>(items, count, out);
}

HRESULT NewPointEnumerator(IConnectionPoint* const* items, ULONG count,
                           IEnumConnectionPoints** out) {
  using E = Enum<IEnumConnectionPoints, IConnectionPoint*, &__uuidof(IEnumConnectionPoints)>;
  return Make<E>(const_cast<IConnectionPoint**>(items), count, out);
}

}  // namespace detail
}  // namespace ATL
