// Command lines: program, switches and arguments, as chromium reads them.
#include <fstream>
#include <iterator>
#include <mutex>

#include "include/cef_command_line.h"
#include "utf.h"
#include "win32.h"

namespace {

// Parses a command line into a program, switches and plain arguments, and builds it back into an
// argument list or a quoted string. Input from argv, from a string or from the running process
// ends up in Init, which replaces the earlier contents. Switch names are folded to lower case for
// ASCII letters alone, both when stored and when looked up, so lookups ignore case while values
// keep theirs. The process's own line is read once and shared as a read-only object.
std::u16string Lower(std::u16string s) {
  for (auto& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return s;
}

// Keeps switches_ and order_ in step: a name is in order_ exactly once if it is a key of
// switches_. Code that adds or clears one must do the same to the other.
class CommandLineImpl : public CefCommandLine {
 public:
  explicit CommandLineImpl(bool readOnly = false) : read_only_(readOnly) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return read_only_; }
  // The copy is writable even when the source is read-only, which gives callers of the global
  // command line a version they can change.
  CefRefPtr<CefCommandLine> Copy() override {
    CefRefPtr<CommandLineImpl> c = new CommandLineImpl();
    c->program_ = program_;
    c->switches_ = switches_;
    c->order_ = order_;
    c->args_ = args_;
    return c.get();
  }
  void InitFromArgv(int argc, const char* const* argv) override {
    std::vector<std::u16string> a;
    // A null entry becomes an empty string, so the later arguments keep their positions.
    for (int i = 0; i < argc; ++i) a.push_back(cefimpl::Utf8ToUtf16(argv[i] ? argv[i] : ""));
    Init(a);
  }
  void InitFromString(const CefString& command_line) override {
    Init(win32::SplitCommandLine(command_line.ToString16()));
  }
  void Reset() override {
    if (read_only_) return;
    program_.clear();
    switches_.clear();
    order_.clear();
    args_.clear();
  }
  // Switches come out in first-seen order ahead of the arguments, so the original mix is not kept:
  // "app a --x=1 b" gives app, --x=1, a, b.
  void GetArgv(std::vector<CefString>& argv) override {
    argv.clear();
    argv.push_back(program_);
    for (auto& name : order_) {
      // The lookup with [] adds nothing, because names in order_ are keys of switches_.
      const std::u16string& v = switches_[name];
      // An empty value is written without "=", so "--x=" comes back as "--x".
      argv.push_back(v.empty() ? u"--" + name : u"--" + name + u"=" + v);
    }
    for (auto& a : args_) argv.push_back(a);
  }
  CefString GetCommandLineString() override {
    std::vector<CefString> argv;
    GetArgv(argv);
    std::u16string s;
    for (size_t i = 0; i < argv.size(); ++i) {
      if (i) s += u' ';
      s += win32::QuoteArgument(argv[i].ToString16());
    }
    return s;
  }
  CefString GetProgram() override { return program_; }
  void SetProgram(const CefString& program) override {
    if (!read_only_) program_ = program.ToString16();
  }
  bool HasSwitches() override { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) override { return switches_.count(Lower(name.ToString16())) > 0; }
  CefString GetSwitchValue(const CefString& name) override {
    auto it = switches_.find(Lower(name.ToString16()));
    return it == switches_.end() ? CefString() : CefString(it->second);
  }
  void GetSwitches(SwitchMap& switches) override {
    switches.clear();
    for (auto& kv : switches_) switches[kv.first] = kv.second;
  }
  void AppendSwitch(const CefString& name) override { AppendSwitchWithValue(name, CefString()); }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    if (read_only_) return;
    std::u16string n = Lower(name.ToString16());
    while (!n.empty() && n[0] == u'-') n.erase(0, 1);
    if (n.empty()) return;
    // Setting a switch again replaces its value but keeps its first place in the order.
    if (!switches_.count(n)) order_.push_back(n);
    switches_[n] = value.ToString16();
  }
  bool HasArguments() override { return !args_.empty(); }
  void GetArguments(ArgumentList& arguments) override {
    arguments.clear();
    for (auto& a : args_) arguments.push_back(a);
  }
  void AppendArgument(const CefString& argument) override {
    if (!read_only_) args_.push_back(argument.ToString16());
  }
  void PrependWrapper(const CefString& wrapper) override {
    if (read_only_) return;
    std::vector<std::u16string> w = win32::SplitCommandLine(wrapper.ToString16());
    if (w.empty()) return;
    std::vector<std::u16string> rest(w.begin() + 1, w.end());
    rest.push_back(program_);
    args_.insert(args_.begin(), rest.begin(), rest.end());
    program_ = w[0];
  }

  // Init: chromium's reading: "--name[=value]" (also "-name" and "/name")
  // are switches until a lone "--"; the rest are arguments.
  void Init(const std::vector<std::u16string>& argv) {
    program_.clear();
    switches_.clear();
    order_.clear();
    args_.clear();
    if (argv.empty()) return;
    program_ = argv[0];
    bool switchesDone = false;
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::u16string& a = argv[i];
      if (!switchesDone && a == u"--") {
        switchesDone = true;
        continue;
      }
      size_t prefix = 0;
      if (!switchesDone) {
        // On a lone "-" this comparison fails and the size test below does too, so it stays an
        // argument.
        if (a.compare(0, 2, u"--") == 0) prefix = 2;
        else if (a.size() > 1 && (a[0] == u'-' || a[0] == u'/')) prefix = 1;
      }
      if (prefix == 0) {
        args_.push_back(a);
        continue;
      }
      std::u16string body = a.substr(prefix);
      // Splits at the first "=": "--Disable-GPU=a=b" gives the name "disable-gpu" and the value
      // "a=b". Without "=", substr takes the whole body as the name.
      size_t eq = body.find(u'=');
      std::u16string name = Lower(body.substr(0, eq));
      std::u16string value = eq == std::u16string::npos ? u"" : body.substr(eq + 1);
      // Drops input such as "--=x", which has no name to store it under.
      if (name.empty()) continue;
      if (!switches_.count(name)) order_.push_back(name);
      switches_[name] = value;
    }
  }

 private:
  bool read_only_;
  std::u16string program_;
  std::map<std::u16string, std::u16string> switches_;
  std::vector<std::u16string> order_;
  std::vector<std::u16string> args_;
  IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CommandLineImpl(); }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  static std::once_flag once;
  static CefRefPtr<CommandLineImpl> global;
  std::call_once(once, [] {
    // Linux ends each argument here with a NUL byte, so "app\0--x=1\0" splits into two entries and
    // an empty argument survives as an empty string. If the file can't be read, the command line
    // stays empty.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> argv;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == '\0') {
        argv.push_back(cefimpl::Utf8ToUtf16(all.substr(start, i - start)));
        start = i + 1;
      }
    }
    // Init does not check read_only_, so the object can be created read-only and filled
    // afterwards.
    global = new CommandLineImpl(true);
    global->Init(argv);
  });
  return global.get();
}
