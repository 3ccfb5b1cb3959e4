// The message catalogue: every message is built, written and parsed back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "IPCMessages.h"

namespace {

// There is no window behind such a handle. The tests only compare the number it is written as.
HWND Hwnd(intptr_t v) { return reinterpret_cast<HWND>(v); }

// One row of the catalogue: the message name, a function that builds the message, and the
// parameters expected in wire order.
struct Case {
  const char* name;
  // Returns a new message that the caller must free.
  std::function<CParasHelper*()> build;
  // Numbers are expected as signed 32-bit decimals, so a view id of 0xFFFFFFFF appears as "-1".
  std::vector<std::u16string> params;
};

// Turns a function that fills in fields into one that builds the whole message. The type M must be
// named in each call, since it cannot be deduced from a generic lambda.
template <typename M>
std::function<CParasHelper*()> Build(std::function<void(M&)> set) {
  return [set] {
    // A new object for each call, so fields that set leaves alone keep their defaults. The table
    // expects those as "0" or as an empty text.
    M m;
    set(m);
    // The object ends here, so the returned message must not depend on it.
    return m.GetParas();
  };
}

// A message type gets its row here with the fields set to telling values. Unset fields are listed
// as well, because every parameter is identified by its position alone.
TEST(Catalogue, EveryMessageBuildsAndParsesBack) {
  const Case cases[] = {
      {"IPC_Process_CreateView",
       Build<IPC_Process_CreateView>([](auto& m) {
         // 0x2A is 42, the decimal text expected below.
         m.viewId = 101;
         m.parent = Hwnd(0x2A);
         m.left = -10;
         m.top = -20;
         m.width = 800;
         m.height = 600;
         m.context = u"{\"a\":1}";
       }),
       {u"101", u"42", u"-10", u"-20", u"800", u"600", u"{\"a\":1}"}},
      {"IPC_Process_FlushStore",
       Build<IPC_Process_FlushStore>([](auto& m) { m.value = 0; }),
       {u"0"}},
      {"IPC_View_Mute",
       Build<IPC_View_Mute>([](auto& m) {
         m.viewId = 101;
         m.mute = TRUE;
       }),
       {u"101", u"1"}},
      {"IPC_View_Navigate",
       Build<IPC_View_Navigate>([](auto& m) {
         m.viewId = 102;
         // The percent escapes must arrive exactly as written, without being decoded.
         m.url = u"https://file/?C%3A%5Cx";
         m.flag = FALSE;
       }),
       {u"102", u"https://file/?C%3A%5Cx", u"0"}},
      {"IPC_View_Show",
       Build<IPC_View_Show>([](auto& m) {
         m.viewId = 3;
         m.show = TRUE;
       }),
       {u"3", u"1"}},
      {"IPC_View_ChangeSize",
       Build<IPC_View_ChangeSize>([](auto& m) {
         // The position is left unset, so two zeros are expected between the view id and the
         // width.
         m.viewId = 101;
         m.width = 1280;
         m.height = 720;
       }),
       {u"101", u"0", u"0", u"1280", u"720"}},
      {"IPC_View_ShowDevTools",
       Build<IPC_View_ShowDevTools>([](auto& m) {
         m.viewId = 101;
         // The largest handle value that still prints as a positive number; one more would print
         // as -2147483648.
         m.window = Hwnd(0x7FFFFFFF);
         m.width = 800;
         m.height = 600;
       }),
       {u"101", u"2147483647", u"0", u"0", u"800", u"600"}},
      {"IPC_View_ExecScript",
       Build<IPC_View_ExecScript>([](auto& m) {
         m.viewId = 101;
         // The text before this number stays unset and is expected as an empty parameter, which
         // holds its place.
         m.number = 1;
       }),
       {u"101", u"", u"1"}},
      {"IPC_View_Close", Build<IPC_View_Close>([](auto& m) { m.viewId = 0xFFFFFFFFu; }), {u"-1"}},
      {"IPC_Process_CreateView3",
       Build<IPC_Process_CreateView3>([](auto& m) {
         m.viewId = 1;
         m.parent = Hwnd(2);
         m.left = 3;
         m.top = 4;
         m.width = 5;
         m.height = 6;
         m.context = u"c";
         m.text = u"t";
       }),
       {u"1", u"2", u"3", u"4", u"5", u"6", u"c", u"t"}},
      {"IPC_Process_CreateOsrView",
       Build<IPC_Process_CreateOsrView>([](auto& m) {
         m.viewId = 1;
         m.parent = Hwnd(2);
         m.width = 5;
         m.height = 6;
         m.context = u"c";
         m.url = u"u";
         // The parameter after this flag is left unset and closes the list as "0".
         m.offscreen = TRUE;
       }),
       {u"1", u"2", u"0", u"0", u"5", u"6", u"c", u"u", u"1", u"0"}},
      {"IPC_Process_RefreshView",
       Build<IPC_Process_RefreshView>([](auto& m) { m.value = 0; }),
       {u"0"}},
      {"IPC_Process_EnableBossKey",
       Build<IPC_Process_EnableBossKey>([](auto& m) { m.enable = TRUE; }),
       {u"1"}},
      {"IPC_Process_AppGameDownloadBegin",
       Build<IPC_Process_AppGameDownloadBegin>([](auto& m) {
         m.text = u"g";
         m.value1 = 1;
         m.value2 = 2;
         m.value3 = 3;
       }),
       {u"g", u"1", u"2", u"3"}},
      {"IPC_Process_AppGameDownloadEnd",
       Build<IPC_Process_AppGameDownloadEnd>([](auto& m) {
         m.text = u"g";
         // With value1 and value2 unset, two zeros must stand before the -3.
         m.value3 = -3;
       }),
       {u"g", u"0", u"0", u"-3"}},
      {"IPC_NetBus_ChangeNetBusConnectState",
       Build<IPC_NetBus_ChangeNetBusConnectState>([](auto& m) { m.flag2 = TRUE; }),
       {u"0", u"1"}},
      {"IPC_NetBus_NetBusOnRecv",
       Build<IPC_NetBus_NetBusOnRecv>([](auto& m) { m.text = u"\u4e2d\u6587"; }),
       {u"\u4e2d\u6587"}},
      {"IPC_Loginenrol_OnChangeLoginState",
       Build<IPC_Loginenrol_OnChangeLoginState>([](auto& m) {
         // The second flag is left unset, which shows that the text travels between the two flags.
         m.flag1 = TRUE;
         m.text = u"user";
       }),
       {u"1", u"user", u"0"}},
      {"IPC_Loginenrol_OnChangeEnrolState",
       Build<IPC_Loginenrol_OnChangeEnrolState>([](auto& m) {
         m.value = 2;
         m.text1 = u"a";
         // Skipping text2 shows that an empty text in the middle does not shift the later one.
         m.text3 = u"c";
       }),
       {u"2", u"a", u"", u"c"}},
      {"IPC_Theme_DownloadBegin",
       Build<IPC_Theme_DownloadBegin>([](auto& m) {
         m.text = u"t";
         m.value1 = 10;
       }),
       {u"t", u"10", u"0", u"0"}},
      {"IPC_Theme_DownloadProgress",
       Build<IPC_Theme_DownloadProgress>([](auto& m) {
         m.text = u"t";
         m.value2 = 50;
       }),
       {u"t", u"0", u"50", u"0"}},
      {"IPC_Theme_DownloadEnd",
       Build<IPC_Theme_DownloadEnd>([](auto& m) { m.value3 = 1; }),
       {u"", u"0", u"0", u"1"}},
      {"IPC_LmLAN_UPDATESUCC",
       Build<IPC_LmLAN_UPDATESUCC>([](auto& m) { m.text = u"ok"; }),
       {u"ok"}},
  };
  for (const Case& c : cases) {
    // Takes over the message that the build function allocated.
    std::unique_ptr<CParasHelper> built(c.build());
    ASSERT_TRUE(built) << c.name;
    EXPECT_EQ(win32::Utf16ToUtf8(built->m_name.Str()), c.name);
    EXPECT_EQ(built->m_id, 0) << c.name;
    // Parses the written text into a second message, so writer and parser are checked against each
    // other and against the table.
    CParasHelper back(built->ToString());
    EXPECT_EQ(win32::Utf16ToUtf8(back.m_name.Str()), c.name);
    EXPECT_EQ(back.m_id, 0) << c.name;
    // The count has to match first: GetParam gives an empty text beyond the end, which could pass
    // for an expected empty parameter.
    ASSERT_EQ(back.GetParamCount(), static_cast<int>(c.params.size())) << c.name;
    for (size_t i = 0; i < c.params.size(); ++i)
      EXPECT_EQ(back.GetParam(static_cast<int>(i)).Str(), c.params[i]) << c.name << " " << i;
  }
}

// 00001F is 31, the number of units after it: 2 for the name length 0D, 13 for the name, 2 for the
// mark 00, and 7 for each parameter, such as 000001 followed by 3.
TEST(Catalogue, ShowForViewThreeHasTheDocumentedText) {
  IPC_View_Show show;
  show.viewId = 3;
  show.show = TRUE;
  std::unique_ptr<CParasHelper> p(show.GetParas());
  EXPECT_EQ(win32::Utf16ToUtf8(p->ToString().Str()), "00001F0DIPC_View_Show0000000130000011");
}

// A message with its second parameter left out must still be readable.
TEST(Catalogue, InitViewReadyWithOneParameterReadsWindowZero) {
  CParasHelper in(CParasHelper(u"IPC_ViewHost_OnInitViewReady", 0, u"101", nullptr).ToString());
  C_DWORD view;
  C_HWND browser;
  view.FromString(in.GetParam(0));
  // Parameter 1 does not exist, so GetParam returns an empty text, which reads as 0 and gives a
  // null handle.
  browser.FromString(in.GetParam(1));
  EXPECT_EQ(view.Value(), 101u);
  EXPECT_EQ(browser.Value(), nullptr);
}

}  // namespace
