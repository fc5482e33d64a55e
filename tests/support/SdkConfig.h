// Writes an sdkconfig.ini that points the client at a running local cloud: every server address of
// section "SDK" (and "MarketUrl" of section "Market") at the local cloud's HTTP or HTTPS address,
// the network probe at its /health route, and "CaBundle" at its CA file, so HTTPS is verified
// against the test CA.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class LocalCloud;

// Writes folder/sdkconfig.ini (replacing it) with the local cloud's addresses, then the extra
// "SDK" keys given (later keys win). Returns the file's path, "" when it cannot be written.
std::string WriteSdkConfig(const LocalCloud& cloud, const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& extraSdkKeys = {});

} // namespace testsupport
