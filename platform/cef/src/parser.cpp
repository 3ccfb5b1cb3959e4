// URL parts, URI escapes, base64 and MIME types.
#include <cctype>
#include <map>

#include "include/cef_parser.h"
#include "utf.h"
#include "win32/text.h"

namespace {

// Splits URLs into parts and joins them again, escapes and unescapes URI text, converts base64 and
// looks up MIME types by extension. The public functions keep no state between calls: each turns
// its input into a byte string, works on that and converts the result back. CefParseURL both fills
// the parts and builds a normalized spec, and CefCreateURL returns that spec when it is present,
// so parsed parts come back in normalized form.
std::string LowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A scheme must begin with a letter; digits, plus, minus and dot are accepted only after it.
bool IsSchemeChar(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

const std::map<std::string, std::string>& DefaultPorts() {
  static const std::map<std::string, std::string> ports = {
      {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}};
  return ports;
}

void Put(cef_string_t& field, const std::string& v) {
  // This CefString wraps the caller's field without owning it, so the assignment writes the
  // converted text straight into the struct.
  CefString s(&field);
  s = v;
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of the position in kB64; -1 marks a character outside the alphabet, including the
// padding sign, which the decoder handles first.
int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool CefParseURL(const CefString& url, CefURLParts& parts) {
  std::string s = url.ToString();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(s[i], i == 0)) return false;
  }
  parts.Reset();
  std::string scheme = LowerAscii(s.substr(0, colon));
  std::string rest = s.substr(colon + 1);
  std::string fragment, query;
  // The fragment must be cut before the query, because a question mark after the hash belongs to
  // the fragment.
  size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    fragment = rest.substr(hash + 1);
    rest.erase(hash);
  }
  size_t q = rest.find('?');
  if (q != std::string::npos) {
    query = rest.substr(q + 1);
    rest.erase(q);
  }
  std::string user, pass, host, port, path = rest;
  // Only text after a double slash has an authority. Without one, everything up to the query is
  // the path, and host and origin stay empty.
  if (rest.compare(0, 2, "//") == 0) {
    std::string auth = rest.substr(2);
    size_t slash = auth.find('/');
    path = slash == std::string::npos ? "/" : auth.substr(slash);
    auth = auth.substr(0, slash);
    // The last at sign ends the credentials, so one inside the password does not cut the host
    // short.
    size_t at = auth.rfind('@');
    if (at != std::string::npos) {
      std::string cred = auth.substr(0, at);
      auth = auth.substr(at + 1);
      size_t c = cred.find(':');
      user = cred.substr(0, c);
      if (c != std::string::npos) pass = cred.substr(c + 1);
    }
    size_t pc = auth.rfind(':');
    // A colon with a closing bracket after it lies inside an IPv6 literal: "[::1]" has no port,
    // while "[::1]:8080" has port 8080.
    if (pc != std::string::npos && auth.find(']', pc) == std::string::npos) {
      port = auth.substr(pc + 1);
      auth.erase(pc);
      for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      }
    }
    host = LowerAscii(auth);
    if (host.empty() && scheme != "file") return false;
    auto dp = DefaultPorts().find(scheme);
    // A scheme's default port is dropped, so that URLs with and without it get the same origin and
    // spec.
    if (dp != DefaultPorts().end() && dp->second == port) port.clear();
  }
  Put(parts.scheme, scheme);
  Put(parts.username, user);
  Put(parts.password, pass);
  Put(parts.host, host);
  Put(parts.port, port);
  Put(parts.path, path);
  Put(parts.query, query);
  Put(parts.fragment, fragment);
  std::string origin;
  if (!host.empty()) origin = scheme + "://" + host + (port.empty() ? "" : ":" + port) + "/";
  Put(parts.origin, origin);
  std::string spec = scheme + ":";
  if (rest.compare(0, 2, "//") == 0) {
    spec += "//";
    if (!user.empty()) spec += user + (pass.empty() ? "" : ":" + pass) + "@";
    spec += host + (port.empty() ? "" : ":" + port);
  }
  spec += path;
  if (q != std::string::npos) spec += "?" + query;
  if (hash != std::string::npos) spec += "#" + fragment;
  Put(parts.spec, spec);
  return true;
}

bool CefCreateURL(const CefURLParts& parts, CefString& url) {
  std::string spec = CefString(&parts.spec).ToString();
  // A spec takes precedence and the other fields are then ignored; to build from changed parts,
  // the caller must clear it first.
  if (!spec.empty()) {
    url = spec;
    return true;
  }
  std::string scheme = CefString(&parts.scheme).ToString(), host = CefString(&parts.host).ToString();
  if (scheme.empty() || host.empty()) return false;
  std::string s = scheme + "://";
  std::string user = CefString(&parts.username).ToString(), pass = CefString(&parts.password).ToString();
  if (!user.empty()) s += user + (pass.empty() ? "" : ":" + pass) + "@";
  s += host;
  std::string port = CefString(&parts.port).ToString();
  if (!port.empty()) s += ":" + port;
  std::string path = CefString(&parts.path).ToString();
  // A path is appended as given, so it has to bring its own leading slash.
  s += path.empty() ? "/" : path;
  std::string query = CefString(&parts.query).ToString(), fragment = CefString(&parts.fragment).ToString();
  if (!query.empty()) s += "?" + query;
  if (!fragment.empty()) s += "#" + fragment;
  url = s;
  return true;
}

CefString CefGetMimeType(const CefString& extension) {
  static const std::map<std::string, std::string> types = {
      {"html", "text/html"}, {"htm", "text/html"}, {"shtml", "text/html"}, {"css", "text/css"},
      {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
      {"xml", "text/xml"}, {"txt", "text/plain"}, {"text", "text/plain"}, {"csv", "text/csv"},
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jfif", "image/jpeg"},
      {"gif", "image/gif"}, {"bmp", "image/bmp"}, {"webp", "image/webp"}, {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"}, {"avif", "image/avif"}, {"apng", "image/apng"},
      {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"webm", "video/webm"}, {"ogv", "video/ogg"},
      {"mov", "video/quicktime"}, {"mp3", "audio/mpeg"}, {"m4a", "audio/x-m4a"}, {"aac", "audio/aac"},
      {"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"oga", "audio/ogg"}, {"opus", "audio/ogg"},
      {"flac", "audio/flac"}, {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"},
      {"otf", "font/otf"}, {"pdf", "application/pdf"}, {"wasm", "application/wasm"},
      {"zip", "application/zip"}, {"gz", "application/gzip"}, {"tgz", "application/gzip"}};
  // The extension is looked up without regard to case and must come without a dot; an unknown one
  // gives an empty string.
  auto it = types.find(LowerAscii(extension.ToString()));
  return it == types.end() ? CefString() : CefString(it->second);
}

CefString CefBase64Encode(const void* data, size_t data_size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  std::string out;
  if (!p) return out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((data_size + 2) / 3 * 4);
  for (size_t i = 0; i < data_size; i += 3) {
    // Three bytes are packed into 24 bits and read out six at a time. The single byte 0x4D becomes
    // 0x4D0000, whose first two sextets are 19 and 16, giving "TQ==".
    uint32_t v = static_cast<uint32_t>(p[i]) << 16;
    if (i + 1 < data_size) v |= static_cast<uint32_t>(p[i + 1]) << 8;
    if (i + 2 < data_size) v |= p[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < data_size ? kB64[(v >> 6) & 63] : '=';
    out += i + 2 < data_size ? kB64[v & 63] : '=';
  }
  return out;
}

CefRefPtr<CefBinaryValue> CefBase64Decode(const CefString& data) {
  std::string s = data.ToString();
  // Unpadded text is refused, and so is text with line breaks, since B64Value knows no whitespace.
  if (s.empty() || s.size() % 4 != 0) return nullptr;
  std::string out;
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s[i + k];
      if (c == '=') {
        // Padding only at the very end, at most two.
        if (i + 4 != s.size() || k < 2) return nullptr;
        v[k] = 0;
        ++pad;
      } else {
        // Once padding has begun, no data character may follow in the group, so "TQ=A" is refused.
        if (pad) return nullptr;
        v[k] = B64Value(c);
        if (v[k] < 0) return nullptr;
      }
    }
    // Padding counts as zero bits, and the tests below leave out the bytes it stands for. "TQ=="
    // gives 0x4D0000 with pad 2, so only 0x4D is written.
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  if (out.empty()) return nullptr;
  return CefBinaryValue::Create(out.data(), out.size());
}

CefString CefURIEncode(const CefString& text, bool use_plus) {
  std::string s = text.ToString(), out;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : s) {
    // Works on UTF-8 bytes, so a character beyond ASCII becomes several escapes: "é" gives
    // "%C3%A9". A literal plus is always escaped to "%2B" and so stays distinct from a space
    // written as plus.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
        c == '(' || c == ')') {
      out += static_cast<char>(c);
    } else if (c == ' ' && use_plus) {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

CefString CefURIDecode(const CefString& text, bool convert_to_utf8, cef_uri_unescape_rule_t rule) {
  std::string s = text.ToString();
  // The rule is a set of bit flags, and each flag tested below permits one kind of replacement;
  // with none set the text returns unchanged.
  if (rule == UU_NONE) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+' && (rule & UU_REPLACE_PLUS_WITH_SPACE)) {
      out += ' ';
      continue;
    }
    // An escape needs two more characters. A cut-off, malformed or disallowed one is copied as it
    // stands.
    if (c == '%' && i + 2 < s.size()) {
      int h = HexValue(s[i + 1]), l = HexValue(s[i + 2]);
      if (h >= 0 && l >= 0) {
        char d = static_cast<char>(h * 16 + l);
        bool allowed = true;
        if (d == ' ') allowed = (rule & UU_SPACES) != 0;
        else if (d == '/' || d == '\\') allowed = (rule & UU_PATH_SEPARATORS) != 0;
        else if (std::string("#&+,:;=?@").find(d) != std::string::npos)
          allowed = (rule & UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS) != 0;
        else if (static_cast<unsigned char>(d) < 0x20 || d == 0x7F) allowed = false;
        else allowed = (rule & UU_NORMAL) != 0;
        if (allowed) {
          out += d;
          // Skips the two digits, so decoded output is not decoded again: "%2525" gives "%25".
          i += 2;
          continue;
        }
      }
    }
    out += c;
  }
  // If the decoded bytes are not valid UTF-8, the whole decoding is given up and the original text
  // returned, escapes included.
  if (convert_to_utf8 && !win32::IsValidUtf8(out)) return s;
  return out;
}
