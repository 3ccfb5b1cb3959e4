// The page side: script contexts, values and page functions.
//
// A script added to every new document asks, by a synchronous request that
// chromium hands to us (request interception), for its frame's context:
// OnContextCreated runs here and what it put on the global object goes back
// to the page. Page functions call back the same way, so a handler's answer
// (its return value or exception) reaches the page before the call returns.
#include <cmath>
#include <limits>

#include "browser_impl.h"
#include "context.h"
#include "include/cef_parser.h"
#include "include/cef_v8.h"

namespace cefimpl {

namespace {

// A page's request may not carry more than this.
constexpr size_t kMaxCall = 8u << 20;
// Bounds the nesting in both directions, as the page script does with its own 32. Depth counts
// from 0, so a value at depth 32 still passes and one at 33 becomes undefined. This is also what
// ends the walk over an object that contains itself.
constexpr int kMaxDepth = 32;

enum class Kind { Undefined, Null, Bool, Number, String, Object, Array, Function };

// A script value held on this side as plain data. kind_ decides which fields count: b_, d_, s_ (a
// string's text or a function's name), props_, items_ or handler_. Values cross to and from the
// page as copies, so changing an argument inside a handler does not change the page's object; only
// return values and globals travel back.
class V8ValueImpl : public CefV8Value {
 public:
  explicit V8ValueImpl(Kind k) : kind_(k) {}

  bool IsValid() override { return true; }
  bool IsUndefined() override { return kind_ == Kind::Undefined; }
  bool IsNull() override { return kind_ == Kind::Null; }
  bool IsBool() override { return kind_ == Kind::Bool; }
  // Numbers are all doubles, and the integer kinds are tests on the value. 3.0 is int, uint and
  // double at once, 3.5 is double only, -1 is not a uint, and 3000000000 is a uint but not an int.
  // NaN fails the floor comparison, as it is unequal to itself.
  bool IsInt() override {
    return kind_ == Kind::Number && std::floor(d_) == d_ && d_ >= std::numeric_limits<int32_t>::min() &&
           d_ <= std::numeric_limits<int32_t>::max();
  }
  bool IsUInt() override { return kind_ == Kind::Number && std::floor(d_) == d_ && d_ >= 0 && d_ <= 4294967295.0; }
  bool IsDouble() override { return kind_ == Kind::Number; }
  bool IsString() override { return kind_ == Kind::String; }
  bool IsObject() override { return kind_ == Kind::Object || kind_ == Kind::Array || kind_ == Kind::Function; }
  bool IsArray() override { return kind_ == Kind::Array; }
  bool IsFunction() override { return kind_ == Kind::Function; }
  bool IsSame(CefRefPtr<CefV8Value> that) override { return that.get() == this; }
  bool GetBoolValue() override { return kind_ == Kind::Bool && b_; }
  // A number that is no int32 gives 0; it is not rounded, so 3.5 reads as 0 here and as 3.5 from
  // GetDoubleValue.
  int32_t GetIntValue() override { return IsInt() ? static_cast<int32_t>(d_) : 0; }
  uint32_t GetUIntValue() override { return IsUInt() ? static_cast<uint32_t>(d_) : 0; }
  double GetDoubleValue() override { return kind_ == Kind::Number ? d_ : 0; }
  CefString GetStringValue() override { return kind_ == Kind::String ? s_ : CefString(); }
  bool HasValue(const CefString& key) override { return Find(key.ToString()) != nullptr; }
  bool DeleteValue(const CefString& key) override {
    if (!IsObject()) return false;
    for (auto it = props_.begin(); it != props_.end(); ++it) {
      if (it->key == key.ToString()) {
        if (it->attr & V8_PROPERTY_ATTRIBUTE_DONTDELETE) return false;
        props_.erase(it);
        changed_ = true;
        return true;
      }
    }
    return false;
  }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    Prop* p = Find(key.ToString());
    return p ? p->value : nullptr;
  }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) override {
    // A null value fails this cast, so a property can't be set to a null pointer; use CreateNull
    // or CreateUndefined.
    auto* v = dynamic_cast<V8ValueImpl*>(value.get());
    if (!IsObject() || !v) return false;
    std::string k = key.ToString();
    Prop* p = Find(k);
    if (p) {
      if (p->attr & V8_PROPERTY_ATTRIBUTE_READONLY) return false;
      p->value = v;
      p->attr = attribute;
      // Marks the property for the next Globals answer. Only an assignment does this: changing a
      // nested object later leaves its owner unmarked, so the global has to be set again for the
      // page to receive the change.
      p->dirty = true;
    } else {
      props_.push_back(Prop{k, v, attribute, true});
    }
    changed_ = true;
    return true;
  }
  bool GetKeys(std::vector<CefString>& keys) override {
    if (!IsObject()) return false;
    for (auto& p : props_) keys.push_back(p.key);
    return true;
  }
  int GetArrayLength() override { return kind_ == Kind::Array ? static_cast<int>(items_.size()) : 0; }
  bool HasValue(int index) override { return kind_ == Kind::Array && index >= 0 && index < GetArrayLength(); }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    return HasValue(index) ? items_[static_cast<size_t>(index)] : nullptr;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    auto* v = dynamic_cast<V8ValueImpl*>(value.get());
    if (kind_ != Kind::Array || index < 0 || !v || index > (1 << 24)) return false;
    if (static_cast<size_t>(index) >= items_.size()) {
      // Growing leaves null references in the new slots, and the loop fills them with undefined:
      // setting index 5 of a two-item array gives length 6 with 2 to 4 undefined. Reads within the
      // length thus return a value.
      items_.resize(static_cast<size_t>(index) + 1);
      for (auto& it : items_) {
        if (!it) it = new V8ValueImpl(Kind::Undefined);
      }
    }
    items_[static_cast<size_t>(index)] = v;
    return true;
  }
  CefString GetFunctionName() override { return kind_ == Kind::Function ? s_ : CefString(); }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }

  struct Prop {
    std::string key;
    CefRefPtr<V8ValueImpl> value;
    PropertyAttribute attr;
    bool dirty;
  };
  // The search is linear, and props_ keeps the order in which keys were first set, which is also
  // the order GetKeys gives. The pointer goes stale as soon as a property is added or deleted.
  Prop* Find(const std::string& k) {
    for (auto& p : props_) {
      if (p.key == k) return &p;
    }
    return nullptr;
  }

  Kind kind_;
  bool b_ = false;
  double d_ = 0;
  CefString s_;
  std::vector<Prop> props_;
  std::vector<CefRefPtr<V8ValueImpl>> items_;
  CefRefPtr<CefV8Handler> handler_;
  bool changed_ = false;

 private:
  IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

// The script context of one document in one frame. Its functions are kept by id as long as it
// lives, because the page may call any of them at any time, and serial_ tells it from the contexts
// of earlier documents in the same frame.
class V8ContextImpl : public CefV8Context {
 public:
  V8ContextImpl(CefRefPtr<BrowserImpl> browser, const std::string& frameId, int serial)
      : browser_(browser), frame_id_(frameId), serial_(serial), global_(new V8ValueImpl(Kind::Object)) {}
  bool IsValid() override { return valid_ && browser_->IsValid(); }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_.get(); }
  CefRefPtr<CefFrame> GetFrame() override { return browser_->SideFrame(frame_id_, true).get(); }
  CefRefPtr<CefV8Value> GetGlobal() override { return global_.get(); }
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }

  // Functions handed to the page, by the id the page calls them with.
  int FunctionId(CefRefPtr<V8ValueImpl> f) {
    // A function already handed out keeps its id. The page caches its wrappers by id, so sending
    // the same function twice gives the page the same function object.
    for (auto& kv : functions_) {
      if (kv.second == f) return kv.first;
    }
    int id = next_fn_++;
    functions_[id] = f;
    return id;
  }
  CefRefPtr<V8ValueImpl> Function(int id) {
    auto it = functions_.find(id);
    return it == functions_.end() ? nullptr : it->second;
  }

  CefRefPtr<BrowserImpl> browser_;
  std::string frame_id_;
  int serial_;
  CefRefPtr<V8ValueImpl> global_;
  bool valid_ = true;

 private:
  std::map<int, CefRefPtr<V8ValueImpl>> functions_;
  int next_fn_ = 1;
  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

// A stack of entered contexts with the current one last. Handlers can nest, and one context may be
// in it more than once.
std::vector<CefRefPtr<V8ContextImpl>> g_entered;
// The live context of each frame, by frame id.
std::map<std::string, CefRefPtr<V8ContextImpl>> g_contexts;
// Starts at 1 because the page script holds 0 until its context request is answered, so no live
// context matches that.
int g_next_serial = 1;

bool V8ContextImpl::Enter() {
  g_entered.push_back(this);
  return true;
}

bool V8ContextImpl::Exit() {
  for (auto it = g_entered.rbegin(); it != g_entered.rend(); ++it) {
    if (it->get() == this) {
      // Removes the innermost entry of this context. base() of a reverse iterator points one past
      // its element, hence the step to the next one first.
      g_entered.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

// Encodes a value in the tagged form that js() in the page script decodes: 7 becomes
// {"t":"d","v":7}, and an object with a = true becomes {"t":"o","v":[["a",{"t":"b","v":true},0]]}.
// A null pointer becomes undefined. Functions are registered with ctx as they are met, so encoding
// also keeps them alive.
Json::Value ToPage(V8ContextImpl* ctx, V8ValueImpl* v, int depth) {
  Json::Value t;
  if (!v || depth > kMaxDepth) {
    t["t"] = "u";
    return t;
  }
  switch (v->kind_) {
    case Kind::Undefined:
      t["t"] = "u";
      break;
    case Kind::Null:
      t["t"] = "n";
      break;
    case Kind::Bool:
      t["t"] = "b";
      t["v"] = v->b_;
      break;
    case Kind::Number:
      t["t"] = "d";
      // JSON has no NaN or infinities, so these travel as strings, which the page turns back with
      // Number().
      if (std::isfinite(v->d_)) t["v"] = v->d_;
      else t["v"] = std::isnan(v->d_) ? "NaN" : (v->d_ > 0 ? "Infinity" : "-Infinity");
      break;
    case Kind::String:
      t["t"] = "s";
      t["v"] = v->s_.ToString();
      break;
    case Kind::Array:
      t["t"] = "a";
      t["v"] = Json::Value(Json::arrayValue);
      for (auto& i : v->items_) t["v"].append(ToPage(ctx, i.get(), depth + 1));
      break;
    case Kind::Object:
      t["t"] = "o";
      t["v"] = Json::Value(Json::arrayValue);
      // A list of entries and not a JSON object: it keeps the order of the keys, which a
      // Json::Value object would sort, and leaves room for the attribute bits that put() in the
      // page script tests.
      for (auto& p : v->props_) {
        Json::Value e(Json::arrayValue);
        e.append(p.key);
        e.append(ToPage(ctx, p.value.get(), depth + 1));
        e.append(static_cast<int>(p.attr));
        t["v"].append(e);
      }
      break;
    case Kind::Function:
      if (!v->handler_) {
        // A function that came from the page is not handed back.
        t["t"] = "u";
        break;
      }
      t["t"] = "f";
      t["id"] = ctx->FunctionId(v);
      t["name"] = v->s_.ToString();
      break;
  }
  return t;
}

// The reverse of ToPage, for what ty() in the page script builds. The result is never null: an
// unknown tag, a value of the wrong type or too deep a nesting gives undefined, so one odd
// argument doesn't spoil the call.
CefRefPtr<V8ValueImpl> FromPage(const Json::Value& t, int depth) {
  std::string k = t.isObject() ? t["t"].asString() : "u";
  if (depth > kMaxDepth) k = "u";
  if (k == "n") return new V8ValueImpl(Kind::Null);
  if (k == "b") {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::Bool);
    v->b_ = t["v"].asBool();
    return v;
  }
  if (k == "d") {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::Number);
    if (t["v"].isNumeric()) v->d_ = t["v"].asDouble();
    else {
      std::string s = t["v"].asString();
      // Any text but the two infinities is read as NaN.
      v->d_ = s == "Infinity" ? HUGE_VAL : s == "-Infinity" ? -HUGE_VAL : std::nan("");
    }
    return v;
  }
  if (k == "s" && t["v"].isString()) {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::String);
    v->s_ = t["v"].asString();
    return v;
  }
  if (k == "a" && t["v"].isArray()) {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::Array);
    for (auto& i : t["v"]) v->items_.push_back(FromPage(i, depth + 1));
    return v;
  }
  if (k == "o" && t["v"].isArray()) {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::Object);
    for (auto& e : t["v"]) {
      if (!e.isArray() || e.size() < 2 || !e[0].isString()) continue;
      v->props_.push_back({e[0].asString(), FromPage(e[1], depth + 1), V8_PROPERTY_ATTRIBUTE_NONE, false});
    }
    return v;
  }
  // The page's own functions are known by kind only: they are never called from here.
  if (k == "f") return new V8ValueImpl(Kind::Function);
  return new V8ValueImpl(Kind::Undefined);
}

// Globals: every property when all, else those set since the last answer.
Json::Value Globals(V8ContextImpl* ctx, bool all) {
  Json::Value g(Json::arrayValue);
  for (auto& p : ctx->global_->props_) {
    if (!all && !p.dirty) continue;
    // Clearing the mark makes the next partial answer carry only newer changes. The context answer
    // sends everything; if a later call sets one global, that call's answer holds this one alone.
    p.dirty = false;
    Json::Value e(Json::arrayValue);
    e.append(p.key);
    e.append(ToPage(ctx, p.value.get(), 0));
    e.append(static_cast<int>(p.attr));
    g.append(e);
  }
  ctx->global_->changed_ = false;
  return g;
}

// Completes the paused request. The page's thread is blocked in a synchronous request until this
// is sent, so each path through OnBridgeRequest must end here. Failures are sent with status 200
// too and put their text in "e", because the script takes any other status to mean that the bridge
// itself is missing.
void Answer(const std::string& requestId, const std::string& session, const Json::Value& body) {
  Context* c = Ctx();
  Json::Value p;
  p["requestId"] = requestId;
  p["responseCode"] = 200;
  Json::Value h1, h2, h3;
  // The page posts from its own origin to the bridge origin; without this header chromium would
  // not let the script read the answer.
  h1["name"] = "Access-Control-Allow-Origin";
  h1["value"] = "*";
  h2["name"] = "Content-Type";
  h2["value"] = "application/json";
  h3["name"] = "Cache-Control";
  h3["value"] = "no-store";
  p["responseHeaders"].append(h1);
  p["responseHeaders"].append(h2);
  p["responseHeaders"].append(h3);
  std::string text = ToJson(body);
  // The protocol takes the body in base64.
  p["body"] = CefBase64Encode(text.data(), text.size()).ToString();
  if (c && c->devtools) c->devtools->Send("Fetch.fulfillRequest", p, session);
}

void Release(const std::string& frameId) {
  auto it = g_contexts.find(frameId);
  if (it == g_contexts.end()) return;
  // This reference keeps the context alive through OnContextReleased. It is already out of the map
  // and invalid by then, so a handler that looks for the frame's context doesn't find the dying
  // one. A frame without a context is left alone, so releasing twice does no harm.
  CefRefPtr<V8ContextImpl> old = it->second;
  g_contexts.erase(it);
  old->valid_ = false;
  if (auto rh = RenderHandler()) {
    if (old->browser_->IsValid()) rh->OnContextReleased(old->browser_.get(), old->GetFrame(), old.get());
  }
}

}  // namespace

void ReleaseFrameContexts(BrowserImpl* browser, const std::string& frameId) { Release(frameId); }

void OnBridgeRequest(BrowserImpl* browser, const Json::Value& params, const std::string& session) {
  std::string requestId = params["requestId"].asString();
  const Json::Value& req = params["request"];
  std::string frameId = params["frameId"].asString();
  Json::Value call, out(Json::objectValue);
  std::string post = req["postData"].asString();
  // The size is tested before parsing, so an oversized body costs no parse. A frame that this
  // browser doesn't know is refused as well, since a context needs its frame.
  if (post.size() > kMaxCall || !FromJson(post, &call) || !call.isObject() || !browser->Frame(frameId)) {
    out["e"] = "page bridge: bad request";
    Answer(requestId, session, out);
    return;
  }
  CefRefPtr<BrowserImpl> b = browser;
  std::string kind = call["k"].asString();
  if (kind == "ctx") {
    // A context request means that the frame has a new document, so the old context goes first and
    // handlers see OnContextReleased before the next OnContextCreated.
    Release(frameId);
    CefRefPtr<V8ContextImpl> ctx = new V8ContextImpl(b, frameId, g_next_serial++);
    g_contexts[frameId] = ctx;
    if (auto rh = RenderHandler()) {
      // Entering makes this the context that GetCurrentContext returns inside the handler.
      ctx->Enter();
      rh->OnContextCreated(b.get(), b->SideFrame(frameId, true).get(), ctx.get());
      ctx->Exit();
    }
    out["c"] = ctx->serial_;
    out["g"] = Globals(ctx.get(), true);
    Answer(requestId, session, out);
    return;
  }
  if (kind == "call") {
    auto it = g_contexts.find(frameId);
    CefRefPtr<V8ContextImpl> ctx = it == g_contexts.end() ? nullptr : it->second;
    // The serial must match because function ids restart at 1 in each context: id 1 of an earlier
    // document would otherwise reach whatever function the new one handed out first.
    CefRefPtr<V8ValueImpl> fn = ctx && ctx->serial_ == call["c"].asInt() ? ctx->Function(call["f"].asInt()) : nullptr;
    if (!fn || !fn->handler_) {
      out["e"] = "page bridge: the function is gone";
      Answer(requestId, session, out);
      return;
    }
    CefV8ValueList args;
    for (auto& a : call["a"]) {
      // Arguments past 4096 are dropped and the call still goes ahead.
      if (args.size() >= 4096) break;
      args.push_back(FromPage(a, 0).get());
    }
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    ctx->Enter();
    bool handled = fn->handler_->Execute(fn->s_, ctx->global_.get(), args, retval, exception);
    ctx->Exit();
    // There are three outcomes. An exception from a handler that returned true is thrown in the
    // page, a handler that returned false gives undefined, and otherwise retval is sent, with
    // undefined standing in for a null one.
    if (handled && !exception.empty()) out["e"] = exception.ToString();
    else out["r"] = ToPage(ctx.get(), handled ? dynamic_cast<V8ValueImpl*>(retval.get()) : nullptr, 0);
    // Sent after an exception too: the script applies the globals before it throws, so what the
    // handler set is kept.
    out["g"] = Globals(ctx.get(), false);
    Answer(requestId, session, out);
    return;
  }
  out["e"] = "page bridge: unknown request";
  Answer(requestId, session, out);
}

// Builds the script that Attach installs for new documents. It takes its own references to
// XMLHttpRequest and JSON functions at document start, so a page that replaces them later doesn't
// disturb it. The context request is synchronous so that the globals exist before the page's first
// script. After that, tell() reports focus on editable fields, full screen and, in the top window,
// the title through __cefNotify, which BrowserImpl::Event reads under Runtime.bindingCalled.
std::string BridgeScript() {
  Context* c = Ctx();
  Json::Value origin(c ? c->bridge_origin : std::string());
  return "(function(){\n"
         // Once per document: a blank first document hands its window on to the next one.
         "const K=Symbol.for('cef.bridge'); if (document[K]) return;\n"
         "Object.defineProperty(document,K,{value:true});\n"
         "const O=" + ToJson(origin) + "+'/c';\n"
         "const X=XMLHttpRequest, op=X.prototype.open, sd=X.prototype.send, J=JSON.stringify, P=JSON.parse;\n"
         "const st=Object.getOwnPropertyDescriptor(X.prototype,'status').get,"
         " rt=Object.getOwnPropertyDescriptor(X.prototype,'responseText').get;\n"
         "const def=Object.defineProperty, fns=new Map(); let ctx=0;\n"
         "function req(b){const x=new X(); op.call(x,'POST',O,false); sd.call(x,J(b));"
         " if(st.call(x)!==200) throw new Error('page bridge unavailable'); return P(rt.call(x));}\n"
         "function put(o,k,v,a){def(o,k,{value:v,writable:!(a&1),enumerable:!(a&2),configurable:!(a&4)});}\n"
         "function fn(id,name){if(fns.has(id)) return fns.get(id);"
         " const f=function(){return call(id,arguments);}; def(f,'name',{value:name}); fns.set(id,f); return f;}\n"
         "function js(t){switch(t.t){case 'n':return null;case 'b':return !!t.v;"
         "case 'd':return typeof t.v==='string'?Number(t.v):t.v;case 's':return t.v;"
         "case 'a':return t.v.map(js);case 'o':{const o={};for(const e of t.v)put(o,e[0],js(e[1]),e[2]);return o;}"
         "case 'f':return fn(t.id,t.name);default:return undefined;}}\n"
         "function ty(v,d){if(d>32||v===undefined)return {t:'u'};if(v===null)return {t:'n'};"
         "switch(typeof v){case 'boolean':return {t:'b',v:v};"
         "case 'number':return {t:'d',v:Number.isFinite(v)?v:String(v)};case 'bigint':return {t:'d',v:Number(v)};"
         "case 'string':return {t:'s',v:v};case 'function':return {t:'f'};case 'symbol':return {t:'u'};}"
         "if(Array.isArray(v))return {t:'a',v:Array.from(v,function(x){return ty(x,d+1);})};"
         "const r=[];for(const k of Object.keys(v))r.push([k,ty(v[k],d+1)]);return {t:'o',v:r};}\n"
         "function apply(g){if(!g)return;for(const e of g){try{put(window,e[0],js(e[1]),e[2]);}catch(x){}}}\n"
         "function call(id,args){const r=req({k:'call',c:ctx,f:id,a:Array.from(args,function(x){return ty(x,0);})});"
         " apply(r.g); if('e' in r) throw new Error(r.e); return js(r.r);}\n"
         "try{const r=req({k:'ctx'}); ctx=r.c; apply(r.g);}catch(x){}\n"
         "let note=null; function tell(m){if(!note&&typeof window.__cefNotify==='function'){note=window.__cefNotify;}"
         " if(note){try{note(J(m));}catch(x){}}}\n"
         "function editable(e){return !!e&&(e.isContentEditable||(e.tagName==='INPUT'&&!/^(button|checkbox|radio|submit|reset|image|file|range|color)$/i.test(e.type))||e.tagName==='TEXTAREA'||e.tagName==='SELECT');}\n"
         "document.addEventListener('focusin',function(e){tell({k:'edit',v:editable(e.target)});},true);\n"
         "document.addEventListener('focusout',function(){tell({k:'edit',v:false});},true);\n"
         "document.addEventListener('fullscreenchange',function(){tell({k:'fs',v:!!document.fullscreenElement});});\n"
         "if(window===window.top){let last=null; function title(){const t=document.title; if(t!==last){last=t; tell({k:'title',v:t});}}\n"
         " new MutationObserver(title).observe(document,{subtree:true,childList:true,characterData:true});\n"
         " document.addEventListener('DOMContentLoaded',title);}\n"
         "})();";
}

}  // namespace cefimpl

using namespace cefimpl;

// Null outside a handler: contexts are on the stack only while OnContextCreated or a page call
// runs, or while the application has entered one itself.
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return g_entered.empty() ? nullptr : g_entered.back().get();
}
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() { return GetCurrentContext(); }
bool CefV8Context::InContext() { return !g_entered.empty(); }

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() { return new V8ValueImpl(Kind::Undefined); }
CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return new V8ValueImpl(Kind::Null); }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::Bool);
  v->b_ = value;
  return v.get();
}
// A double holds every 32-bit integer exactly, so nothing is lost, and IsInt recognises the value
// again by its range.
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) { return CreateDouble(value); }
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) { return CreateDouble(value); }
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::Number);
  v->d_ = value;
  return v.get();
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::String);
  v->s_ = value;
  return v.get();
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(std::nullptr_t, std::nullptr_t) {
  return new V8ValueImpl(Kind::Object);
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::Array);
  // A negative length gives an empty array, and a length above 16777216 is cut to that.
  for (int i = 0; i < length && i < (1 << 24); ++i) v->items_.push_back(new V8ValueImpl(Kind::Undefined));
  return v.get();
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  // ToPage sends a function without a handler as undefined, so none is created here.
  if (!handler) return nullptr;
  CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::Function);
  v->s_ = name;
  v->handler_ = handler;
  return v.get();
}


namespace cefimpl {
// Null until the frame's current document has asked for its context, and again once that context
// is released.
CefRefPtr<CefV8Context> FrameContext(const std::string& frameId) {
  auto it = g_contexts.find(frameId);
  return it == g_contexts.end() ? nullptr : it->second.get();
}
}  // namespace cefimpl
