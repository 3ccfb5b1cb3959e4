// What the Win32 layer's tests and their helper program win32_test_peer agree
// on: the messages the peer's window takes and answers, the digest it answers
// a WM_COPYDATA with, and the answer to a ping that both sides give.
#pragma once

#include <cstdint>

#include "win32.h"

namespace peerproto {

constexpr UINT kAdd = WM_USER + 1;
constexpr UINT kSeq = WM_USER + 2;
constexpr UINT kReport = WM_USER + 3;
constexpr UINT kSender = WM_USER + 5;
constexpr UINT kPing = WM_USER + 6;
constexpr UINT kPong = WM_USER + 7;
constexpr UINT kGo = WM_USER + 8;
constexpr UINT kDie = WM_USER + 9;
constexpr UINT kCountSeq = WM_USER + 10;
constexpr UINT kReportAnswer = WM_USER + 50;
constexpr UINT kGoAnswer = WM_USER + 51;

// Fnv: FNV-1a over the bytes, as the peer answers a copied block.
inline LRESULT Fnv(const void* data, DWORD size) {
  uint32_t h = 2166136261u;
  for (DWORD i = 0; i < size; ++i) {
    h ^= static_cast<const unsigned char*>(data)[i];
    h *= 16777619u;
  }
  return static_cast<LRESULT>(h);
}

// AnswerPing: the answer to kPing, whose wParam is the window to ask: its
// answer to kPong plus one, or -1 when it did not answer within 5 s.
inline LRESULT AnswerPing(WPARAM wp) {
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutW(reinterpret_cast<HWND>(wp), kPong, 0, 0, SMTO_NORMAL, 5000, &r)) return -1;
  return static_cast<LRESULT>(r) + 1;
}

}  // namespace peerproto
