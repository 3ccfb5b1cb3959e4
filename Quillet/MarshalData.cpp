/*
 * Reads request records and answers them across a process boundary. Parse turns the JSON text into
 * fields, and GetUrl uses it to tell a record from a plain address. WriteReplyToRequester works
 * without a record: it takes the process and block as arguments, checks who owns the application
 * window before it opens the process, and signals the event only after the reply is in place.
 */
#include "MarshalData.h"

#include <algorithm>
#include <cstring>

#include "AnsiText.h"

namespace {

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A negative number leaves out unchanged. In Parse the field then keeps its default 0, and GetUrl
// takes the text as a plain address.
bool BlockInt(const Json::Value& value, DWORD& out) {
  int v = 0;
  if (!JsonInt32(value, v) || v < 0) return false;
  out = static_cast<DWORD>(v);
  return true;
}

}  // namespace

bool Base64Decode(const CStringA& text, std::vector<BYTE>& out) {
  out.clear();
  const int n = text.GetLength();
  if (n == 0 || n % 4 != 0) return false;
  int pad = 0;
  if (text[n - 1] == '=') ++pad;
  if (text[n - 2] == '=') ++pad;
  // One "=" that is second to last, as in "QUI=x" cut to "Q=x" at the end, means a character
  // follows the padding, so the text is refused.
  if (pad == 1 && text[n - 2] == '=') return false;
  for (int i = 0; i < n; i += 4) {
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Only the last pad positions may hold "="; anywhere else it reaches Sextet, which gives -1
      // and ends the decoding.
      const bool padding = i + k >= n - pad;
      const int v = padding ? (c == '=' ? 0 : -1) : Sextet(c);
      if (v < 0) return false;
      // "TWE=" gives 19, 22, 4 and 0, so bits is 0x4D6100: the bytes "M", "a" and 0. With pad = 1
      // the resize below drops that last 0.
      bits = bits << 6 | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<BYTE>(bits >> 16));
    out.push_back(static_cast<BYTE>(bits >> 8));
    out.push_back(static_cast<BYTE>(bits));
  }
  out.resize(out.size() - static_cast<size_t>(pad));
  // Parse reads the bytes as a C string and relies on this NUL. It makes out.size() one more than
  // the number of decoded bytes.
  out.push_back(0);
  return true;
}

void CWebNewWindowMarshalData::Parse(const CString& text) {
  Json::Value root;
  if (!ParseStrictObject(text, root)) return;
  CString encoded;
  if (JsonString(root["url"], encoded)) {
    std::vector<BYTE> bytes;
    m_url = Base64Decode(WideToAnsi(encoded), bytes)
                ? AnsiToWide(CStringA(reinterpret_cast<const char*>(bytes.data())))
                : CString();
  }
  JsonInt32(root["event"], m_event);
  JsonString(root["event_name"], m_eventName);
  int pid = 0;
  if (JsonInt32(root["processid"], pid)) m_processId = static_cast<DWORD>(pid);
  BlockInt(root["data"], m_data);
  BlockInt(root["size"], m_size);
}

CString CWebNewWindowMarshalData::GetUrl(const CString& text) {
  CWebNewWindowMarshalData record;
  record.Parse(text);
  // Both numbers must be nonzero; a JSON text without them comes back whole, even when it has a
  // URL.
  return record.m_data && record.m_size ? record.m_url : text;
}

int CWebNewWindowMarshalData::WriteReplyToRequester(HWND applicationWindow, DWORD processId,
                                                    DWORD blockAddress, DWORD blockSize,
                                                    const BYTE* reply, DWORD replyLength) {
  if (!blockAddress) return 1;
  DWORD owner = 0;
  if (!applicationWindow || !GetWindowThreadProcessId(applicationWindow, &owner) || !owner ||
      owner != processId)
    return 1;
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                                   PROCESS_DUP_HANDLE,
                               FALSE, processId);
  if (!process) return 1;
  const DWORD toRead = std::min(blockSize, kMaxBlockRead);
  std::vector<BYTE> block(toRead);
  LPCVOID remote = reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(blockAddress));
  SIZE_T read = 0;
  // The 8-byte event handle at offset 8 needs at least 16 bytes, and a partial read counts as
  // failure.
  if (toRead < kEventOffset + 8 ||
      !ReadProcessMemory(process, remote, block.data(), toRead, &read) || read != toRead) {
    CloseHandle(process);
    return 1;
  }
  uint64_t eventValue = 0;
  std::memcpy(&eventValue, block.data() + kEventOffset, sizeof eventValue);
  HANDLE event = nullptr;
  // The handle value has meaning only in the requester's handle table, so it is duplicated into
  // this process before SetEvent can use it.
  if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(eventValue)),
                       GetCurrentProcess(), &event, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
      !event) {
    CloseHandle(process);
    return 1;
  }
  // The reply's place is written only into a block large enough to hold it.
  if (reply && replyLength > 0 && blockSize >= kReplyLengthOffset + 4) {
    // The memory lies in the requester's address space and stays there after the handles are
    // closed. If the allocation fails, the event is still signaled and the result is 0.
    LPVOID memory = VirtualAllocEx(process, nullptr, replyLength, MEM_COMMIT, PAGE_READWRITE);
    if (memory) {
      const uint64_t address = reinterpret_cast<uintptr_t>(memory);
      const uint32_t length = replyLength;
      BYTE* base = reinterpret_cast<BYTE*>(static_cast<uintptr_t>(blockAddress));
      WriteProcessMemory(process, memory, reply, replyLength, nullptr);
      WriteProcessMemory(process, base + kReplyAddressOffset, &address, sizeof address, nullptr);
      WriteProcessMemory(process, base + kReplyLengthOffset, &length, sizeof length, nullptr);
    }
  }
  // Comes after all writes, since the requester may read the block as soon as it wakes.
  SetEvent(event);
  CloseHandle(event);
  CloseHandle(process);
  return 0;
}
