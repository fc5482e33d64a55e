// sdkconfig.ini for clients under test against the local cloud.
#include "support/SdkConfig.h"

#include "support/LocalCloud.h"

#include <fstream>
#include <map>

namespace testsupport {

// Builds the "SDK" keys as a list in memory, lets the caller's pairs replace or extend it, and
// then writes the whole file in one pass. The cloud must already be started, because its addresses
// and CA path are read here once.
std::string WriteSdkConfig(const LocalCloud& cloud, const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& extraSdkKeys)
{
    const std::string& http = cloud.HttpUrl();
    const std::string& https = cloud.HttpsUrl();
    // Keys whose default address carries a path keep that path on the local cloud.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"AasServer", https},
        {"ThirdLoginHttp", http},
        {"ThirdLoginHttps", https},
        {"OseServer", http},
        {"OseHttpsServer", https},
        {"ChirrupServerIp", http},
        {"ChirrupVerifyServer", http},
        {"WendleLoginUrl", http},
        {"WendleVerifyUrl", http},
        {"PCRegisterUrl", http + "/miniBuzi/subsProxy"},
        {"MobileCreateUrl", http + "/mobile/create"},
        {"BlackListUrl", http + "/marketPlat2/brindleLogin.action"},
        {"NimbraLoginUrl", https},
        {"PellowOPAPIUrl", https},
        {"NetTrackUrl", http + "/health"},
        {"ReportServer", https},
        {"NetTrackReturn", "ok"},
        {"CaBundle", cloud.CaFile()},
    };
    // Maps each built-in key to its position in the list, so an override changes the value in
    // place and the key is written once. An extra "NetTrackReturn" replaces the value at position
    // 16; a key not in the list goes to the end.
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < keys.size(); ++i)
        index[keys[i].first] = i;
    for (const auto& [key, value] : extraSdkKeys) {
        if (const auto it = index.find(key); it != index.end())
            keys[it->second].second = value;
        else
            keys.emplace_back(key, value);
    }

    const std::string path = folder + "/sdkconfig.ini";
    std::ofstream out(path, std::ios::trunc);
    out << "[SDK]\n";
    for (const auto& [key, value] : keys)
        out << key << "=" << value << "\n";
    out << "\n[Market]\nMarketUrl=" << http << "\n";
    // Closing flushes the buffered text, so a write that fails only now still shows in the
    // stream's state tested below.
    out.close();
    return out ? path : std::string();
}

} // namespace testsupport
