// The values the local cloud shares with the client's settings file, sdkconfig.ini, section "SDK":
// application keys (MoblieCreateApp_key), the digest domain of the portal sign-in (AasVerifyDomain),
// the account portal's application id (NimbraLoginAppid) and the like. The server reads the same file
// the client is given, so the two always agree and no shared value is compiled into either side.
//
// The file is looked for in the data folder first (tests put the client's file there), then beside the
// localcloud program (an installation puts the shipped sdkconfig.ini there). It is read at each call,
// so a file written after the start counts at once.
#pragma once

#include <string>

namespace localcloud {

class CCloud;

class CSharedSettings
{
public:
    // The value of key in section "SDK", blanks around it removed; "" when the file or the key is
    // missing.
    static std::string Get(const CCloud& cloud, const std::string& key);
    // The value of key in section "SDK" of the INI text.
    static std::string FromText(const std::string& text, const std::string& key);
};

} // namespace localcloud
