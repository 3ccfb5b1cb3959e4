/*
 * Connects two controls of a loaded skin and sends each click by its id to one of two actions.
 * Closing reports itself to the statistics before it ends the dialog. The version label counts its
 * clicks in a process-wide counter, and each time that reaches three the support text is built
 * once and goes as the same UTF-8 text to the clipboard, the statistics and the log.
 */
#include "AboutDlg.h"

#include <cstring>

#include "Cutils.h"
#include "CxLogger.h"
#include "Md5.h"
#include "SendDataToCorvel.h"
#include "TextConvert.h"
#include "UserInfo.h"

using namespace PelmUI;

namespace {

enum : WORD { kClose = 2412, kVersion = 2623 };

// The clicks on the version label, kept for the process.
int g_versionClicks = 0;

}  // namespace

CAboutDlg::CAboutDlg() = default;
CAboutDlg::~CAboutDlg() = default;

BOOL CAboutDlg::OnSkinLoaded() {
  // A missing control ends the setup here, before anything is connected.
  if (!BindControls()) return FALSE;
  AdviseOn(m_close);
  AdviseOn(m_version);
  CenterOnOwner();
  return TRUE;
}

bool CAboutDlg::BindControls() {
  m_close = Fetch<Ipelm_button>(kClose);
  m_version = Fetch<Ipelm_text>(kVersion);
  if (!m_close || !m_version) return false;
  m_version->SetText(Cutils::GetAppVersion());
  return true;
}

void CAboutDlg::OnClick(WORD id) {
  if (id == kClose) OnClose();
  if (id == kVersion) OnVersionClick();
}

void CAboutDlg::OnClose() {
  CSendDataToCorvel::GetInstance()->AddEvent(u"about_window_c", StatPairs{{"type", "close"}});
  EndDialog(0);
}

CString CAboutDlg::SupportText() {
  CString text;
  const CString& zid = UserInfoManager::GetInstance()->GetUserInfo().zid;
  if (!zid.IsEmpty()) text += u"zid:" + zid + u"\n";
  const CStringA machine = CStringToUtf8(Cutils::GetMachineId());
  const CStringA digest =
      GetMD5String(reinterpret_cast<const unsigned char*>(machine.GetString()), static_cast<uint32_t>(machine.GetLength()));
  text += u"mid:" + Utf8ToCString(digest) + u"\n";
  text += u"ver:" + Cutils::GetAppVersion();
  return text;
}

void CAboutDlg::OnVersionClick() {
  if (++g_versionClicks < 3) return;
  // The counter restarts before the clipboard is tried, so when another program holds the
  // clipboard, three new clicks are needed.
  g_versionClicks = 0;
  if (!OpenClipboard(nullptr)) return;
  const CStringA utf8 = CStringToUtf8(SupportText());
  // One byte more than the text, for the closing zero that CF_TEXT requires.
  const SIZE_T bytes = static_cast<SIZE_T>(utf8.GetLength()) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes);
  void* data = block ? GlobalLock(block) : nullptr;
  if (data) {
    std::memcpy(data, utf8.GetString(), bytes);
    GlobalUnlock(block);
    // The old content is dropped only once the new block is filled, so a failed allocation leaves
    // the clipboard as it was.
    EmptyClipboard();
    // An accepted block belongs to the system and must not be freed here; only a refused one is
    // still ours.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CSendDataToCorvel::GetInstance()->AddCategoryEvent(u"about_window_c", u"getInfo",
                                                        StatPairs{{"info", utf8.GetString()}});
    CXLOG(2, u"%s", Utf8ToCString(utf8).GetString());
  } else if (block) {
    GlobalFree(block);
  }
  CloseClipboard();
}
