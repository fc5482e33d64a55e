// The upgrader's exports (UpgradeImpl.h).
#include "upgrade/UpgradeImpl.h"

#include "upgrade/NetworkModule.h"
#include "upgrade/UpgradeFiles.h"

#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/Profile.h"
#include "platform/markup/Markup.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

using misc::LOG_INFO;

namespace {

constexpr char kClientType[] = "410";
constexpr char kResultOffered[] = "0";
constexpr char kResultForced[] = "9434";

struct tagProxySettings
{
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};

// Guards the proxy and the two retry values below: the setters write them, GetNewVersion copies
// them.
std::mutex g_lock;
tagProxySettings g_proxy;
int g_attempts = 3;
int g_firstPauseMs = 2000;

// strnlen looks at no more than most bytes, so a longer text is cut there: with 1023, a host of
// 2000 bytes keeps its first 1023. Null becomes an empty text.
std::string Bounded(const char* text, size_t most)
{
    return text ? std::string(text, strnlen(text, most)) : std::string();
}

} // namespace

void SetNewVersionRetry(int attempts, int firstPauseMs)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_attempts = attempts;
    g_firstPauseMs = firstPauseMs;
}

int SetProxy(const char* host, int port, const char* user, const char* password)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // All four values change under one lock, so GetNewVersion cannot pair a new host with an old
    // password.
    g_proxy = {Bounded(host, 1023), port, Bounded(user, 259), Bounded(password, 259)};
    return 0;
}

int CheckVersion(const char* version)
{
    try {
        tagCheckVersionReq request;
        request.conditionList.push_back({"version", version ? version : ""});
        request.conditionList.push_back({"clientType", kClientType});
        tagCheckVersionRet reply;
        TANSY_LOG(LOG_INFO, "begain CheckClientVersion.");
        CheckClientVersion(request, reply, nullptr, nullptr);
        TANSY_LOG(LOG_INFO, "end CheckClientVersion");

        tagVersionInfo info;
        info.version = reply.clientVersion.strVersion;
        info.url = reply.clientVersion.strUrl;
        info.size = reply.clientVersion.strSize;
        info.md5 = reply.clientVersion.strMd5;
        info.result = reply.strReturn;
        info.clientVersion = reply.iClientVersion ? "1" : "0";
        // An answer without a url or an md5 leaves versioninfo.xml as an earlier check wrote it.
        if (!info.url.empty() && !info.md5.empty()) {
            const std::string path = plat::Folders::Join(UpgradeTempFolder(), VERSION_INFO_FILE);
            if (!WriteVersionInfo(path, info, true))
                TANSY_LOG(LOG_INFO, "cannot write %s", path.c_str());
        } else {
            TANSY_LOG(LOG_INFO, "Upgrade retCheckVersion.stClientVersion is null!");
        }
        // The result follows the answer alone; a failed write above is only logged. Without a
        // client it is -1 whatever the code says; with one, "0" gives 1, "9434" gives 2 and
        // another code -1.
        if (!reply.iClientVersion) {
            TANSY_LOG(LOG_INFO, "retCheckVersion.iClientVersion = %d, result = %s", 0, reply.strReturn.c_str());
            return -1;
        }
        if (reply.strReturn == kResultOffered)
            return 1;
        if (reply.strReturn == kResultForced)
            return 2;
        return -1;
    } catch (const std::exception& e) {
        TANSY_LOG(LOG_INFO, "CheckVersion: %s", e.what());
        return -1;
    }
}

int GetNewVersion(char* buffer, int length)
{
    try {
        tagProxySettings proxy;
        int attempts = 0;
        int pauseMs = 0;
        {
            // The settings are copied in a scope of their own, so the lock is free again before
            // the transfer; otherwise SetProxy would wait for its attempts and pauses. A change
            // made meanwhile counts from the next call.
            std::lock_guard<std::mutex> lock(g_lock);
            proxy = g_proxy;
            attempts = g_attempts;
            pauseMs = g_firstPauseMs;
        }
        CNetworkModule module(proxy.host.c_str(), proxy.port, proxy.user.c_str(), proxy.password.c_str());
        module.SetRetry(attempts, pauseMs);
        const std::string url = plat::GetProfileString(
            "Upgrade", "ServiceUrl", "", plat::Folders::Join(plat::Folders::InstallDir(), "Upgrade.ini"), 1024);
        // Not PackageName's default: a document of its own name, never the package file.
        std::string name = PackageName(url);
        // An empty ServiceUrl, or one that ends in "/", arrives here as the default name.
        if (name == DEFAULT_PACKAGE_NAME)
            name = "newversion.xml";
        const std::string target = plat::Folders::Join(UpgradeTempFolder(), name);
        // Download reports failure as 0, the opposite of this function's own 0. What a failed
        // fetch may have left is removed.
        if (CNetworkModule::Download(url.c_str(), target.c_str(), &module, false) == 0) {
            std::remove(target.c_str());
            return -1;
        }
        CMarkup xml;
        if (xml.Load(target) && xml.FindElem() && xml.FindChildElem("newversion")) {
            const std::string text = plat::TextCodec::Utf8ToAnsi(xml.GetChildData());
            // The size is that of the converted text, and the NUL needs room too: "1.2.3" has 5
            // bytes and is copied from a length of 6 on. A text that does not fit is not cut.
            if (buffer != nullptr && length > 0 && text.size() + 1 <= static_cast<size_t>(length))
                std::memcpy(buffer, text.c_str(), text.size() + 1);
        }
        // Removed whether or not it could be read, as the document is of no use after this call.
        std::remove(target.c_str());
        return 0;
    } catch (const std::exception& e) {
        TANSY_LOG(LOG_INFO, "GetNewVersion: %s", e.what());
        return -1;
    }
}
