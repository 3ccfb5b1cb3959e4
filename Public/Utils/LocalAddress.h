// The local IPv4 address: the address of the interface that carries the
// default route, from the routing table (/proc/net/route) and the interface
// addresses.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// GetLocalIpAddress: the dotted IPv4 address, empty when there is no default
// route or its interface has no IPv4 address.
std::string GetLocalIpAddress();

namespace localaddress {

struct Route {
  std::string iface;
  uint32_t destination = 0;  // host byte order
  uint32_t mask = 0;
  uint32_t metric = 0;
};

// ParseRouteTable: the rows of a /proc/net/route text, sorted by
// destination, mask and metric; malformed rows are skipped.
std::vector<Route> ParseRouteTable(const std::string& text);
// ChooseAddress: the address of the interface of the first row when that
// row is a default route (0.0.0.0/0.0.0.0); addresses are (interface,
// dotted address) in the system's order.
std::string ChooseAddress(const std::vector<Route>& routes,
                          const std::vector<std::pair<std::string, std::string>>& addresses);

}  // namespace localaddress
