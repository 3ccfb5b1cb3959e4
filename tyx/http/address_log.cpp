/*
 * Cuts credentials, query and fragment out of addresses before they are logged.
 */
#include "http/address_log.h"

std::string addressForLog(const std::string& address) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos) return address;
  std::string out = address.substr(0, address.find_first_of("?#"));
  const size_t hostStart = schemeEnd + 3;
  const size_t hostEnd = out.find('/', hostStart);
  const size_t at = out.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
  if (at != std::string::npos && at >= hostStart) out.erase(hostStart, at + 1 - hostStart);
  return out;
}
