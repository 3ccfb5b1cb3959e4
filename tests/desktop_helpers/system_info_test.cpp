/*
 * Checks the choice of the local address, the system name and word size, the settings folder, and
 * the opening of web addresses. Functions that work on text get literal route tables and release
 * files, while calls that ask the real machine are held to looser expectations. Two tests change
 * XDG_CONFIG_HOME or PATH for the whole process and set them back, so nothing else may read the
 * environment at the same time. A shell script placed first on PATH stands in for the desktop
 * opener and logs its arguments.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LocalAddress.h"
#include "OpenUrl.h"
#include "SystemInfo.h"
#include "TextConvert.h"
#include "temp_folder.h"

namespace {

std::string Narrow(const CString& s) { return CStringToUtf8(s).Str(); }

// The title line of Linux's /proc/net/route, which goes in front of the rows of each table.
const char* kTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(LocalAddressTest, TheDefaultRouteChoosesTheInterface) {
  // wlan0 stands before eth0, so simply taking the first address that is not loopback would fail
  // the first case.
  const std::vector<std::pair<std::string, std::string>> addresses = {
      {"lo", "127.0.0.1"}, {"wlan0", "10.1.2.3"}, {"eth0", "192.168.1.20"}};
  struct Case {
    const char* name;
    std::string rows;
    const char* address;
  };
  // Addresses in a route table are hex numbers with the first byte lowest: 0101A8C0 is
  // 192.168.1.1. A default route has destination and mask zero. Among several the lowest metric
  // wins, 50 before 600, whatever the order of the rows. If the chosen interface has no address,
  // the answer is empty and no other interface is tried.
  const std::vector<Case> cases = {
      {"default route on eth0",
       "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
       "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "192.168.1.20"},
      {"lower metric sorts first",
       "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "wlan0\t00000000\t0101010A\t0003\t0\t0\t50\t00000000\t0\t0\t0\n",
       "10.1.2.3"},
      {"no default route", "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", ""},
      {"default route through an interface without an address",
       "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", ""},
      {"malformed rows are skipped",
       "garbage\nwlan0\tZZ\t0\t0\t0\t0\t0\t0\n"
       "wlan0\t00000000\t0101010A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
       "10.1.2.3"},
      {"empty table", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto routes = localaddress::ParseRouteTable(kTitles + c.rows);
    EXPECT_EQ(localaddress::ChooseAddress(routes, addresses), c.address);
  }
  // An alias label belongs to its interface.
  const auto routes = localaddress::ParseRouteTable(
      std::string(kTitles) + "eth1\t00000000\t00000000\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
  // The part of the label before the colon, "eth1", is what has to match the route.
  EXPECT_EQ(localaddress::ChooseAddress(routes, {{"eth1:0", "172.16.0.9"}}), "172.16.0.9");
}

TEST(LocalAddressTest, TheMachinesAnswerIsEmptyOrAnAddress) {
  const std::string address = GetLocalIpAddress();
  // A machine without a default route has no address to give, so empty text is a valid answer.
  if (address.empty()) return;
  in_addr parsed{};
  EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
}

TEST(SystemInfoTest, OsNameAndWordSize) {
  struct Case {
    const char* release;
    const char* name;
  };
  // The name is built from NAME and VERSION_ID and not from PRETTY_NAME, which is why "(bookworm)"
  // is missing. Quotes of either kind are removed, and without a NAME the second argument is the
  // answer.
  const std::vector<Case> cases = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
       "VERSION_ID=\"12\"\nID=debian\n",
       "Debian GNU/Linux 12"},
      {"NAME=Fedora\nVERSION_ID=39\n", "Fedora 39"},
      {"NAME='Arch Linux'\n", "Arch Linux"},
      {"# comment\nID=x\n", "Linux"},
      {"", "Linux"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(sysinfo::OsNameFromRelease(c.release, "Linux")), c.name) << c.release;

  // A known machine name decides alone: "i686" gives 0 even though the second argument says 1.
  // Only an unknown name falls back to that argument.
  EXPECT_EQ(sysinfo::Is64BitMachine("x86_64", 0), 1);
  EXPECT_EQ(sysinfo::Is64BitMachine("aarch64", 0), 1);
  EXPECT_EQ(sysinfo::Is64BitMachine("i686", 1), 0);
  EXPECT_EQ(sysinfo::Is64BitMachine("unknown", 1), 1);
  EXPECT_EQ(sysinfo::Is64BitMachine("unknown", 0), 0);

  ASSERT_TRUE(GetOSName());
  EXPECT_FALSE(GetOSNameText().IsEmpty());
  EXPECT_TRUE(GetOSName());
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_EQ(GetOSIs64Bit(), 1);
#endif
}

TEST(SystemInfoTest, AppDataFolder) {
  TempFolder dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);
  const CString folder = GetAppDataFolder();
  // A variable that was not set is removed again, since an empty value is not the same as none.
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::string expected = dir.Path() + "/config/Lumetra";
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(Narrow(folder), expected);
  // The function only names the folder and does not create it.
  EXPECT_FALSE(dir.Exists("config/Lumetra"));
}

TEST(OpenUrlTest, OnlyWebAddresses) {
  // The scheme is matched without regard to case, and blanks or shell characters further on do not
  // disqualify an address.
  for (const char16_t* ok : {u"http://example.test/a?b=c", u"HTTPS://example.test/x y",
                             u"https://example.test/$(rm -rf ~);`id`"})
    EXPECT_TRUE(openurl::IsWebAddress(CString(ok))) << Narrow(CString(ok));
  for (const char16_t* bad :
       {u"", u"file:///etc/passwd", u"javascript:alert(1)", u"-h", u"ftp://example.test",
        u"http:/x", u"https://a\nb", u" https://example.test"})
    EXPECT_FALSE(openurl::IsWebAddress(CString(bad))) << Narrow(CString(bad));
  EXPECT_FALSE(openurl::OpenWithDesktop(CString(u"file:///etc/passwd")));
}

TEST(OpenUrlTest, TheDesktopOpenerGetsTheAddressAsOneArgument) {
  TempFolder dir;
  const std::string log = dir.Path() + "/args";
  // The script writes one argument per line to a second file and then renames it, so the waiting
  // test sees either no log or a complete one.
  dir.Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + log +
                                ".tmp && mv " + log + ".tmp " + log + "\n");
  chmod((dir.Path() + "/bin/xdg-open").c_str(), 0755);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", (dir.Path() + "/bin:" + saved).c_str(), 1);
  const CString url(u"https://example.test/a b;touch pwned?q='1'&r=$HOME");
  // The opener may still be running when the call returns, so the log is polled up to 200 times,
  // 20 ms apart, about four seconds in all. It is removed afterwards, so that the next call cannot
  // be credited with an old log.
  auto openedWith = [&log]() {
    std::string lines;
    for (int i = 0; i < 200 && lines.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream in(log);
      std::stringstream s;
      s << in.rdbuf();
      lines = s.str();
    }
    std::remove(log.c_str());
    return lines;
  };
  // The utility library beside the program opens the address, through the opener.
  EXPECT_TRUE(OpenUrlInBrowser(url));
  // One line means one argument: split at the blank, the address would fill several lines, and a
  // shell would have replaced $HOME.
  EXPECT_EQ(openedWith(), Narrow(url) + "\n");
  EXPECT_TRUE(openurl::OpenWithDesktop(url));
  EXPECT_EQ(openedWith(), Narrow(url) + "\n");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(dir.Exists("pwned"));
}

}  // namespace
