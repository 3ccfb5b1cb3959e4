/*
 * Finds the machine's IPv4 address by matching two sources: the kernel's route table names the
 * interface of the default route, and getifaddrs supplies the addresses. The parser sorts the rows
 * so that the preferred default route, if there is one, comes first, and the chooser looks at that
 * first row alone. Both work on plain values; only the last function touches the system.
 */
#include "LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

namespace localaddress {

namespace {

bool ParseHex(const std::string& text, uint32_t& out) {
  // More than eight digits would not fit 32 bits; on failure out keeps its old value.
  if (text.empty() || text.size() > 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

}  // namespace

std::vector<Route> ParseRouteTable(const std::string& text) {
  std::vector<Route> routes;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
    // Reads up to the eighth column, the mask; a shorter row is skipped.
    if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask))
      continue;
    Route r;
    uint32_t raw = 0, rawMask = 0;
    if (!ParseHex(destination, raw) || !ParseHex(mask, rawMask)) continue;
    // The table prints each address as the word in memory, i.e. network order.
    r.iface = iface;
    // On a little-endian machine 0101A8C0 is read as 0x0101A8C0 and becomes 0xC0A80101, which is
    // 192.168.1.1.
    r.destination = ntohl(raw);
    r.mask = ntohl(rawMask);
    r.metric = static_cast<uint32_t>(std::strtoul(metric.c_str(), nullptr, 10));
    routes.push_back(r);
  }
  // A default route has destination and mask 0, so it sorts ahead of the rest, the lowest metric
  // first; equal rows keep the table's order.
  std::stable_sort(routes.begin(), routes.end(), [](const Route& a, const Route& b) {
    return std::tie(a.destination, a.mask, a.metric) < std::tie(b.destination, b.mask, b.metric);
  });
  return routes;
}

std::string ChooseAddress(const std::vector<Route>& routes,
                          const std::vector<std::pair<std::string, std::string>>& addresses) {
  if (routes.empty() || routes[0].destination != 0 || routes[0].mask != 0) return std::string();
  const std::string& iface = routes[0].iface;
  for (const auto& a : addresses) {
    // An alias label such as eth0:1 belongs to its interface.
    if (a.first == iface || a.first.compare(0, iface.size() + 1, iface + ":") == 0) return a.second;
  }
  return std::string();
}

}  // namespace localaddress

std::string GetLocalIpAddress() {
  std::ifstream file("/proc/net/route");
  if (!file) return std::string();
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<localaddress::Route> routes = localaddress::ParseRouteTable(text.str());

  std::vector<std::pair<std::string, std::string>> addresses;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::string();
  for (struct ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr, so the null test must precede the
    // family test.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr)
      continue;
    char dotted[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, dotted, sizeof(dotted)))
      addresses.emplace_back(a->ifa_name, dotted);
  }
  freeifaddrs(list);
  return localaddress::ChooseAddress(routes, addresses);
}
