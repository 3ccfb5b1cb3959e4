// Network addresses in log lines: without query, fragment or user credentials.
#pragma once

#include <string>

// Returns `address` without its "?query", "#fragment" and "user:password@" part;
// texts that are no network address are returned unchanged.
std::string addressForLog(const std::string& address);
