// Values, lists, dictionaries, bytes and process messages.
#include <map>
#include <memory>
#include <vector>

#include "include/cef_process_message.h"
#include "include/cef_values.h"
#include "values_impl.h"

namespace {

// Holds the tree of typed data that a process message carries. ValueImpl stores one item of a
// given type; ListImpl and DictImpl keep ValueImpl nodes by index or by key, and their typed
// getters and setters pass through to the node. A value can in turn hold a list or dictionary, so
// equality, copying and sealing recurse through that loop. Writes test a read-only flag first, and
// SealMessage puts one flag that is true through the whole argument tree. Binary data has no
// setter and so needs no flag.
class BinaryImpl : public CefBinaryValue {
 public:
  explicit BinaryImpl(std::vector<uint8_t> data) : data_(std::move(data)) {}
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsSame(CefRefPtr<CefBinaryValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefBinaryValue> that) override {
    auto* o = dynamic_cast<BinaryImpl*>(that.get());
    return o && o->data_ == data_;
  }
  CefRefPtr<CefBinaryValue> Copy() override { return new BinaryImpl(data_); }
  size_t GetSize() override { return data_.size(); }
  size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) override {
    // The offset test must come before the subtraction below, which would wrap for an offset past
    // the end. With 10 bytes, offset 8 and room for 5, n is min(5, 2) = 2; offset 10 copies
    // nothing and returns 0.
    if (!buffer || data_offset >= data_.size()) return 0;
    size_t n = std::min(buffer_size, data_.size() - data_offset);
    std::copy(data_.begin() + static_cast<ptrdiff_t>(data_offset),
              data_.begin() + static_cast<ptrdiff_t>(data_offset + n), static_cast<uint8_t*>(buffer));
    return n;
  }

 private:
  std::vector<uint8_t> data_;
  IMPLEMENT_REFCOUNTING(BinaryImpl);
};

class ValueImpl;
class ListImpl;
class DictImpl;

// The read-only mark is shared by a message's whole argument tree.
typedef std::shared_ptr<bool> ReadOnlyFlag;

class ValueImpl : public CefValue {
 public:
  ValueImpl() : type_(VTYPE_NULL), ro_(std::make_shared<bool>(false)) {}
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return *ro_; }
  bool IsSame(CefRefPtr<CefValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefValue> that) override;
  CefRefPtr<CefValue> Copy() override;
  cef_value_type_t GetType() override { return type_; }
  // Asking for the wrong type gives false, 0, an empty string or null. The fields may still hold
  // an earlier value, and the type test is what hides it.
  bool GetBool() override { return type_ == VTYPE_BOOL && b_; }
  int GetInt() override { return type_ == VTYPE_INT ? i_ : 0; }
  // The one getter that accepts a second type: an int 3 reads as 3.0, while GetInt gives 0 for a
  // double.
  double GetDouble() override { return type_ == VTYPE_DOUBLE ? d_ : (type_ == VTYPE_INT ? i_ : 0.0); }
  CefString GetString() override { return type_ == VTYPE_STRING ? s_ : CefString(); }
  CefRefPtr<CefBinaryValue> GetBinary() override { return type_ == VTYPE_BINARY ? bin_ : nullptr; }
  CefRefPtr<CefDictionaryValue> GetDictionary() override { return type_ == VTYPE_DICTIONARY ? dict_ : nullptr; }
  CefRefPtr<CefListValue> GetList() override { return type_ == VTYPE_LIST ? list_ : nullptr; }
  bool SetNull() override { return Reset(VTYPE_NULL); }
  // Reset goes first because it can refuse and because it clears the old content. The comma
  // expression makes the result true even when the stored value is false or 0.
  bool SetBool(bool v) override { return Reset(VTYPE_BOOL) && (b_ = v, true); }
  bool SetInt(int v) override { return Reset(VTYPE_INT) && (i_ = v, true); }
  bool SetDouble(double v) override { return Reset(VTYPE_DOUBLE) && (d_ = v, true); }
  bool SetString(const CefString& v) override { return Reset(VTYPE_STRING) && (s_ = v, true); }
  // The null test comes before Reset, so a null argument leaves the old value in place. It also
  // keeps the rule that a binary, dictionary or list type has a non-null pointer, on which IsEqual
  // relies. The object itself is stored, not a copy.
  bool SetBinary(CefRefPtr<CefBinaryValue> v) override { return v && Reset(VTYPE_BINARY) && (bin_ = v, true); }
  bool SetDictionary(CefRefPtr<CefDictionaryValue> v) override {
    return v && Reset(VTYPE_DICTIONARY) && (dict_ = v, true);
  }
  bool SetList(CefRefPtr<CefListValue> v) override { return v && Reset(VTYPE_LIST) && (list_ = v, true); }

  void SetReadOnlyFlag(const ReadOnlyFlag& ro);

 private:
  // Switches the type and drops what the previous one held, so at most one of bin_, dict_ and
  // list_ is set. b_, i_ and d_ keep their old contents, unseen behind the getters' type tests.
  bool Reset(cef_value_type_t t) {
    if (*ro_) return false;
    type_ = t;
    bin_ = nullptr;
    dict_ = nullptr;
    list_ = nullptr;
    s_.clear();
    return true;
  }
  cef_value_type_t type_;
  bool b_ = false;
  int i_ = 0;
  double d_ = 0;
  CefString s_;
  CefRefPtr<CefBinaryValue> bin_;
  CefRefPtr<CefDictionaryValue> dict_;
  CefRefPtr<CefListValue> list_;
  ReadOnlyFlag ro_;
  IMPLEMENT_REFCOUNTING(ValueImpl);
};

CefRefPtr<ValueImpl> MakeValue() { return new ValueImpl(); }

class ListImpl : public CefListValue {
 public:
  ListImpl() : ro_(std::make_shared<bool>(false)) {}
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return *ro_; }
  bool IsSame(CefRefPtr<CefListValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefListValue> that) override {
    auto* o = dynamic_cast<ListImpl*>(that.get());
    if (!o || o->items_.size() != items_.size()) return false;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i]->IsEqual(o->items_[i])) return false;
    }
    return true;
  }
  CefRefPtr<CefListValue> Copy() override {
    CefRefPtr<ListImpl> l = new ListImpl();
    // The cast holds because ValueImpl::Copy makes a ValueImpl, and the temporary reference lives
    // until the end of the statement, after push_back has taken its own. The new nodes start with
    // fresh false flags, so a copy of a sealed list can be changed.
    for (auto& v : items_) l->items_.push_back(static_cast<ValueImpl*>(v->Copy().get()));
    return l.get();
  }
  // Shrinking drops items from the end; growing appends null values tied to this list's flag.
  bool SetSize(size_t size) override {
    if (*ro_) return false;
    while (items_.size() > size) items_.pop_back();
    while (items_.size() < size) items_.push_back(NewItem());
    return true;
  }
  size_t GetSize() override { return items_.size(); }
  bool Clear() override { return SetSize(0); }
  bool Remove(size_t index) override {
    if (*ro_ || index >= items_.size()) return false;
    items_.erase(items_.begin() + static_cast<ptrdiff_t>(index));
    return true;
  }
  cef_value_type_t GetType(size_t index) override { return index < items_.size() ? items_[index]->GetType() : VTYPE_INVALID; }
  // Hands out the stored node itself, so a write through it changes the list.
  CefRefPtr<CefValue> GetValue(size_t index) override { return index < items_.size() ? items_[index].get() : nullptr; }
  bool GetBool(size_t index) override { return index < items_.size() && items_[index]->GetBool(); }
  int GetInt(size_t index) override { return index < items_.size() ? items_[index]->GetInt() : 0; }
  double GetDouble(size_t index) override { return index < items_.size() ? items_[index]->GetDouble() : 0; }
  CefString GetString(size_t index) override { return index < items_.size() ? items_[index]->GetString() : CefString(); }
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) override { return index < items_.size() ? items_[index]->GetBinary() : nullptr; }
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) override {
    return index < items_.size() ? items_[index]->GetDictionary() : nullptr;
  }
  CefRefPtr<CefListValue> GetList(size_t index) override { return index < items_.size() ? items_[index]->GetList() : nullptr; }
  // Stores a deep copy, so later changes to value do not reach the list, whereas SetBinary,
  // SetDictionary and SetList keep the object they are given. A value that is not a ValueImpl is
  // refused before the list grows.
  bool SetValue(size_t index, CefRefPtr<CefValue> value) override {
    auto* v = dynamic_cast<ValueImpl*>(value.get());
    if (!v || !Grow(index)) return false;
    CefRefPtr<ValueImpl> copy = static_cast<ValueImpl*>(v->Copy().get());
    copy->SetReadOnlyFlag(ro_);
    items_[index] = copy;
    return true;
  }
  bool SetNull(size_t index) override { return Grow(index) && items_[index]->SetNull(); }
  bool SetBool(size_t index, bool value) override { return Grow(index) && items_[index]->SetBool(value); }
  bool SetInt(size_t index, int value) override { return Grow(index) && items_[index]->SetInt(value); }
  bool SetDouble(size_t index, double value) override { return Grow(index) && items_[index]->SetDouble(value); }
  bool SetString(size_t index, const CefString& value) override { return Grow(index) && items_[index]->SetString(value); }
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) override {
    return Grow(index) && items_[index]->SetBinary(value);
  }
  bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) override {
    return Grow(index) && items_[index]->SetDictionary(value);
  }
  bool SetList(size_t index, CefRefPtr<CefListValue> value) override { return Grow(index) && items_[index]->SetList(value); }

  // Swaps the flag object and leaves the old one's content alone, down through nested containers.
  // An item removed earlier that still holds the old flag therefore keeps its state.
  void SetReadOnlyFlag(const ReadOnlyFlag& ro) {
    ro_ = ro;
    for (auto& v : items_) v->SetReadOnlyFlag(ro);
  }

 private:
  CefRefPtr<ValueImpl> NewItem() {
    CefRefPtr<ValueImpl> v = MakeValue();
    v->SetReadOnlyFlag(ro_);
    return v;
  }
  // Makes index usable for the setters: writing index 3 of a list with one item gives four items,
  // with 1 and 2 left null. A read-only list gives false, which stops the setter before it touches
  // items_.
  bool Grow(size_t index) {
    if (*ro_) return false;
    if (index >= items_.size()) SetSize(index + 1);
    return true;
  }
  std::vector<CefRefPtr<ValueImpl>> items_;
  ReadOnlyFlag ro_;
  IMPLEMENT_REFCOUNTING(ListImpl);
};

class DictImpl : public CefDictionaryValue {
 public:
  DictImpl() : ro_(std::make_shared<bool>(false)) {}
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return *ro_; }
  bool IsSame(CefRefPtr<CefDictionaryValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefDictionaryValue> that) override {
    auto* o = dynamic_cast<DictImpl*>(that.get());
    if (!o || o->items_.size() != items_.size()) return false;
    // One direction is enough: with equal sizes and unique keys, finding each key of this side in
    // the other leaves no extra key there.
    for (auto& kv : items_) {
      auto it = o->items_.find(kv.first);
      if (it == o->items_.end() || !kv.second->IsEqual(it->second)) return false;
    }
    return true;
  }
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) override {
    CefRefPtr<DictImpl> d = new DictImpl();
    for (auto& kv : items_) {
      if (exclude_empty_children) {
        auto t = kv.second->GetType();
        // The type is tested first because GetList gives null for a value of another type.
        if (t == VTYPE_LIST && kv.second->GetList()->GetSize() == 0) continue;
        if (t == VTYPE_DICTIONARY && kv.second->GetDictionary()->GetSize() == 0) continue;
      }
      d->items_[kv.first] = static_cast<ValueImpl*>(kv.second->Copy().get());
    }
    return d.get();
  }
  size_t GetSize() override { return items_.size(); }
  bool Clear() override {
    if (*ro_) return false;
    items_.clear();
    return true;
  }
  bool HasKey(const CefString& key) override { return items_.count(key) > 0; }
  bool GetKeys(KeyList& keys) override {
    for (auto& kv : items_) keys.push_back(kv.first);
    return true;
  }
  bool Remove(const CefString& key) override { return !*ro_ && items_.erase(key) > 0; }
  cef_value_type_t GetType(const CefString& key) override {
    auto* v = Find(key);
    return v ? v->GetType() : VTYPE_INVALID;
  }
  CefRefPtr<CefValue> GetValue(const CefString& key) override { return Find(key); }
  bool GetBool(const CefString& key) override { return Find(key) && Find(key)->GetBool(); }
  int GetInt(const CefString& key) override { return Find(key) ? Find(key)->GetInt() : 0; }
  double GetDouble(const CefString& key) override { return Find(key) ? Find(key)->GetDouble() : 0; }
  CefString GetString(const CefString& key) override { return Find(key) ? Find(key)->GetString() : CefString(); }
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) override { return Find(key) ? Find(key)->GetBinary() : nullptr; }
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) override {
    return Find(key) ? Find(key)->GetDictionary() : nullptr;
  }
  CefRefPtr<CefListValue> GetList(const CefString& key) override { return Find(key) ? Find(key)->GetList() : nullptr; }
  bool SetValue(const CefString& key, CefRefPtr<CefValue> value) override {
    auto* v = dynamic_cast<ValueImpl*>(value.get());
    if (*ro_ || !v) return false;
    CefRefPtr<ValueImpl> copy = static_cast<ValueImpl*>(v->Copy().get());
    copy->SetReadOnlyFlag(ro_);
    // Replaces the node under key, so one fetched earlier with GetValue is no longer part of the
    // dictionary.
    items_[key] = copy;
    return true;
  }
  bool SetNull(const CefString& key) override { return Slot(key) && items_[key]->SetNull(); }
  bool SetBool(const CefString& key, bool value) override { return Slot(key) && items_[key]->SetBool(value); }
  bool SetInt(const CefString& key, int value) override { return Slot(key) && items_[key]->SetInt(value); }
  bool SetDouble(const CefString& key, double value) override { return Slot(key) && items_[key]->SetDouble(value); }
  bool SetString(const CefString& key, const CefString& value) override {
    return Slot(key) && items_[key]->SetString(value);
  }
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) override {
    return Slot(key) && items_[key]->SetBinary(value);
  }
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) override {
    return Slot(key) && items_[key]->SetDictionary(value);
  }
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) override {
    return Slot(key) && items_[key]->SetList(value);
  }

  void SetReadOnlyFlag(const ReadOnlyFlag& ro) {
    ro_ = ro;
    for (auto& kv : items_) kv.second->SetReadOnlyFlag(ro);
  }

 private:
  ValueImpl* Find(const CefString& key) {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.get();
  }
  // Makes sure key has a node before a setter dereferences items_[key]. operator[] leaves a null
  // pointer under a new key, and it is filled at once because other methods use kv.second without
  // a test. An existing node is kept and only its content changes.
  bool Slot(const CefString& key) {
    if (*ro_) return false;
    auto& v = items_[key];
    if (!v) {
      v = MakeValue();
      v->SetReadOnlyFlag(ro_);
    }
    return true;
  }
  std::map<CefString, CefRefPtr<ValueImpl>> items_;
  ReadOnlyFlag ro_;
  IMPLEMENT_REFCOUNTING(DictImpl);
};

// Types must match exactly, so an int 1 and a double 1.0 differ although GetDouble reads both as
// 1.0.
bool ValueImpl::IsEqual(CefRefPtr<CefValue> that) {
  if (!that || that->GetType() != type_) return false;
  switch (type_) {
    case VTYPE_NULL:
      return true;
    case VTYPE_BOOL:
      return that->GetBool() == b_;
    case VTYPE_INT:
      return that->GetInt() == i_;
    case VTYPE_DOUBLE:
      return that->GetDouble() == d_;
    case VTYPE_STRING:
      return that->GetString() == s_;
    case VTYPE_BINARY:
      return bin_->IsEqual(that->GetBinary());
    case VTYPE_DICTIONARY:
      return dict_->IsEqual(that->GetDictionary());
    case VTYPE_LIST:
      return list_->IsEqual(that->GetList());
    default:
      return false;
  }
}

// Nested containers are copied too, and the false passed to the dictionary keeps its empty
// children. The flag is left out on purpose of the result: v has its own false one, so a copy of a
// read-only value is writable.
CefRefPtr<CefValue> ValueImpl::Copy() {
  CefRefPtr<ValueImpl> v = MakeValue();
  v->type_ = type_;
  v->b_ = b_;
  v->i_ = i_;
  v->d_ = d_;
  v->s_ = s_;
  if (bin_) v->bin_ = bin_->Copy();
  if (dict_) v->dict_ = dict_->Copy(false);
  if (list_) v->list_ = list_->Copy();
  return v.get();
}

// Stands after ListImpl and DictImpl because the casts need their full definitions. A cast of a
// null pointer gives null, so a value without a container just takes the flag; otherwise the walk
// goes on into the container's own values.
void ValueImpl::SetReadOnlyFlag(const ReadOnlyFlag& ro) {
  ro_ = ro;
  if (auto* l = dynamic_cast<ListImpl*>(list_.get())) l->SetReadOnlyFlag(ro);
  if (auto* d = dynamic_cast<DictImpl*>(dict_.get())) d->SetReadOnlyFlag(ro);
}

class ProcessMessageImpl : public CefProcessMessage {
 public:
  explicit ProcessMessageImpl(const CefString& name) : name_(name), args_(new ListImpl()) {}
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return args_->IsReadOnly(); }
  // The empty list made by the constructor is replaced by a deep copy of the arguments with fresh
  // flags, so a copy of a sealed message can be edited.
  CefRefPtr<CefProcessMessage> Copy() override {
    CefRefPtr<ProcessMessageImpl> m = new ProcessMessageImpl(name_);
    m->args_ = static_cast<ListImpl*>(args_->Copy().get());
    return m.get();
  }
  CefString GetName() override { return name_; }
  // Gives out the live list, which is how a caller fills in the arguments; once sealed, the same
  // object refuses writes.
  CefRefPtr<CefListValue> GetArgumentList() override { return args_.get(); }
  void MakeReadOnly() { args_->SetReadOnlyFlag(std::make_shared<bool>(true)); }

 private:
  CefString name_;
  CefRefPtr<ListImpl> args_;
  IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

}  // namespace

CefRefPtr<CefValue> CefValue::Create() { return MakeValue().get(); }

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t data_size) {
  // Null or empty input gives null, so a binary made here holds at least one byte. The bytes are
  // copied, and the caller keeps its buffer.
  if (!data || data_size == 0) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return new BinaryImpl(std::vector<uint8_t>(p, p + data_size));
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() { return new DictImpl(); }
CefRefPtr<CefListValue> CefListValue::Create() { return new ListImpl(); }
CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) { return new ProcessMessageImpl(name); }

namespace cefimpl {

// Seals in place: the result is the message passed in, so references the caller already holds to
// it or its arguments turn read-only too.
CefRefPtr<CefProcessMessage> SealMessage(CefRefPtr<CefProcessMessage> message) {
  auto* m = dynamic_cast<ProcessMessageImpl*>(message.get());
  if (!m) return nullptr;
  m->MakeReadOnly();
  return message;
}

}  // namespace cefimpl
