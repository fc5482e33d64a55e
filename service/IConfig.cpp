// CIConfig: sdkconfig.ini into the process-wide record, and the server-push merge (see IConfig.h).
#include "service/IConfig.h"

#include "Logger/FuncTrace.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/core/Folders.h"
#include "platform/core/TextUtil.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/Profile.h"
#include "platform/markup/Markup.h"

#include <mutex>

namespace {

// Reads the service settings from an INI file into one shared record, and writes settings pushed
// by a server back into INI files. Reading is table-driven: two key tables tie keys to fields and
// defaults, and a fill walks both. The finished record is published under a lock by swapping a
// shared pointer, so a reader keeps the snapshot it took. The merge goes the other way: it walks
// the server's XML, looks up where each name belongs in a mapping section of the same INI file,
// trims the value and writes it. It leaves the record in memory alone until the next fill.
const char* const kFileName = "sdkconfig.ini";
const char* const kSdk = "SDK";
// This section steers the merge: it holds the name mappings, the text at which values are cut and
// the port lists for choosing a scheme.
const char* const kMatch = "ServerConfigMatchConfig";

// GetPrivateProfileString's buffers: 255 bytes for settings, 260 for mappings, 128 for the merge's lists.
constexpr size_t kValueChars = 254;
constexpr size_t kMappingChars = 259;
constexpr size_t kListChars = 127;

// Defaults of the server addresses point at this machine, where the local cloud answers; an installed
// client gets its real addresses from the shipped sdkconfig.ini.
struct StringKey
{
    const char* section;
    const char* key;
    // A pointer to member, so that one loop can fill every text field; a new text setting needs a
    // field in tagConfigParam and a row below.
    std::string tagConfigParam::*field;
    const char* def;
};

const StringKey kStringKeys[] = {
    {kSdk, "Version", &tagConfigParam::Version, "1.0"},
    {kSdk, "ChirrupServerDomain", &tagConfigParam::ChirrupServerDomain, "localhost"},
    {kSdk, "ChirrupServerIp", &tagConfigParam::ChirrupServerIp, "127.0.0.1"},
    {kSdk, "ChirrupServerPort", &tagConfigParam::ChirrupServerPort, "443"},
    {kSdk, "ChirrupVerifyServer", &tagConfigParam::ChirrupVerifyServer, "localhost"},
    {kSdk, "AppDomains", &tagConfigParam::AppDomains, ""},
    {kSdk, "ThirdLoginHttp", &tagConfigParam::ThirdLoginHttp, "http://localhost:8080"},
    {kSdk, "ThirdLoginHttps", &tagConfigParam::ThirdLoginHttps, "https://localhost:443"},
    {kSdk, "AasServer", &tagConfigParam::AasServer, "https://localhost:2118"},
    {kSdk, "OseServer", &tagConfigParam::OseServer, "http://localhost:18105/bellwortApp"},
    {kSdk, "OseHttpsServer", &tagConfigParam::OseHttpsServer, ""},
    {kSdk, "Cpid", &tagConfigParam::Cpid, "19"},
    {kSdk, "AppointCode", &tagConfigParam::AppointCode, ""},
    {kSdk, "ClientType", &tagConfigParam::ClientType, "404"},
    {kSdk, "AasVerifyDomain", &tagConfigParam::AasVerifyDomain, ""},
    {kSdk, "WendleLoginUrl", &tagConfigParam::WendleLoginUrl, "http://localhost:38094"},
    {kSdk, "WendleVerifyUrl", &tagConfigParam::WendleVerifyUrl, "http://localhost:38094"},
    {kSdk, "IWendleDomains", &tagConfigParam::IWendleDomains, "localhost"},
    {kSdk, "IWendleUrl", &tagConfigParam::IWendleUrl, ""},
    {kSdk, "BlackListUrl", &tagConfigParam::BlackListUrl,
     "http://localhost:8088/marketPlat2/brindleLogin.action"},
    {kSdk, "PCRegisterUrl", &tagConfigParam::PCRegisterUrl, "http://localhost:80/miniBuzi/subsProxy"},
    {kSdk, "MobileCreateUrl", &tagConfigParam::MobileCreateUrl, "https://localhost/mobile/create"},
    {kSdk, "MoblieCreateApp_key", &tagConfigParam::MoblieCreateApp_key, ""},
    {kSdk, "Channel", &tagConfigParam::Channel, "0"},
    {kSdk, "LumenfoldChannel", &tagConfigParam::LumenfoldChannel, "0"},
    {kSdk, "ChannelSafeBox", &tagConfigParam::ChannelSafeBox, "0"},
    {kSdk, "NimbraLoginUrl", &tagConfigParam::NimbraLoginUrl, ""},
    {kSdk, "NimbraLoginService", &tagConfigParam::NimbraLoginService, ""},
    {kSdk, "NimbraLoginAppid", &tagConfigParam::NimbraLoginAppid, ""},
    {kSdk, "PellowOPAPIUrl", &tagConfigParam::PellowOPAPIUrl, ""},
    {kSdk, "PellowOPApp_key", &tagConfigParam::PellowOPApp_key, ""},
    {kSdk, "PellowOPApp_secret", &tagConfigParam::PellowOPApp_secret, ""},
    {kSdk, "MoblieSessionApp_secret", &tagConfigParam::MoblieSessionApp_secret, ""},
    {kSdk, "MoblieSessionUrl", &tagConfigParam::MoblieSessionUrl, ""},
    {kSdk, "NetTrackUrl", &tagConfigParam::NetTrackUrl, ""},
    {kSdk, "NetTrackTimer", &tagConfigParam::NetTrackTimer, ""},
    {kSdk, "NetTrackReturn", &tagConfigParam::NetTrackReturn, ""},
    {kSdk, "CaBundle", &tagConfigParam::CaBundle, ""},
    {kSdk, "LoginRequestIp", &tagConfigParam::LoginRequestIp, "192.168.1.100"},
    {"Market", "MarketUrl", &tagConfigParam::MarketUrl, ""},
};

// There is no section here because the fill reads all number keys from "SDK".
struct IntKey
{
    const char* key;
    int tagConfigParam::*field;
    int def;
};

const IntKey kIntKeys[] = {
    {"N5ByPassChirrup", &tagConfigParam::N5ByPassChirrup, 0},
    {"IsNeedLogOutputToConsole", &tagConfigParam::IsNeedLogOutputToConsole, 1},
    {"IsNeedLogOutputToFile", &tagConfigParam::IsNeedLogOutputToFile, 1},
    {"IsLoginChirrupMode", &tagConfigParam::IsLoginChirrupMode, 1},
    {"LogLevel", &tagConfigParam::LogLevel, 0},
    {"IsCompressHttp", &tagConfigParam::IsCompressHttp, 1},
    {"PerWriteFileBuff", &tagConfigParam::PerWriteFileBuff, 64},
    {"PerInternetReadFileBuff", &tagConfigParam::PerInternetReadFileBuff, 64},
    {"IsLogEncode", &tagConfigParam::IsLogEncode, 1},
};

// Not recursive, and GetConfigFileName takes it, so it must be free whenever that method or a fill
// runs.
std::mutex g_lock;     // the current record and the configuration folder
// Taken before g_lock and never while g_lock is held; the reverse order could deadlock two
// threads.
std::mutex g_fillLock; // one first fill, however many threads ask at once
std::shared_ptr<const tagConfigParam> g_config;
std::string g_configDir;

// "[inner]rest" split into inner and rest; false when s is not of that form.
bool SplitBracket(const std::string& s, std::string& inner, std::string& rest)
{
    // For "[SDK]Cpid" the bracket is found at 4, so inner is the 3 characters from 1, "SDK", and
    // rest is "Cpid". Trimming rest lets blanks stand between two bracket groups, as the second
    // split expects "[" at position 0.
    const size_t close = s.find(']');
    if (s.empty() || s[0] != '[' || close == std::string::npos)
        return false;
    inner = s.substr(1, close - 1);
    rest = plat::TrimBlanks(s.substr(close + 1));
    return true;
}

} // namespace

std::shared_ptr<const tagConfigParam> CIConfig::GetConfigParam()
{
    XLOG_FUNC_TRACE_DETAIL("CIConfig::GetConfigParam");
    {
        // The usual path: once a record exists, a reader holds the lock just long enough to copy
        // the pointer.
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_config)
            return g_config;
    }
    std::lock_guard<std::mutex> fill(g_fillLock);
    {
        // Threads that waited for the first fill find its record here and do not read the file
        // again.
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_config)
            return g_config;
    }
    // The file is read with g_lock free, because the fill takes that lock itself to find the
    // folder.
    auto fresh = std::make_shared<tagConfigParam>();
    FillConfigParam(*fresh);
    std::lock_guard<std::mutex> lock(g_lock);
    // InitConfigParam does not take g_fillLock and may have published a record during the read;
    // that one stays and this fill is dropped.
    if (!g_config)
        g_config = std::move(fresh);
    return g_config;
}

void CIConfig::InitConfigParam(const tagConfigParam* param)
{
    XLOG_FUNC_TRACE("CIConfig::InitConfigParam");
    auto fresh = std::make_shared<tagConfigParam>();
    if (param)
        *fresh = *param;
    else
        FillConfigParam(*fresh);
    // Only the swap is locked. Readers of the old record keep it alive through their own pointers.
    std::lock_guard<std::mutex> lock(g_lock);
    g_config = std::move(fresh);
}

void CIConfig::SetLoginChirrupMode(int mode)
{
    GetConfigParam(); // the first fill, when nobody has read the record yet
    std::lock_guard<std::mutex> lock(g_lock);
    // Copying and swapping under one lock keeps a record published meanwhile from being
    // overwritten with older fields. A later InitConfigParam replaces the mode along with
    // everything else.
    auto changed = std::make_shared<tagConfigParam>(*g_config);
    changed->IsLoginChirrupMode = mode;
    g_config = std::move(changed);
}

void CIConfig::SetConfigDir(std::string dir)
{
    // Affects later file accesses only; a record already filled is not read again.
    std::lock_guard<std::mutex> lock(g_lock);
    g_configDir = std::move(dir);
}

std::string CIConfig::GetConfigDir()
{
    XLOG_FUNC_TRACE("CIConfig::GetConfigDir");
    std::string dir = plat::Folders::InstallDir();
    // The empty test must come first, as back() on an empty string is undefined. UpLoadConfig
    // appends file names directly and relies on the trailing slash.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string CIConfig::GetConfigFileName()
{
    std::string dir;
    {
        // The folder is copied so that the lock is released before the path is built.
        std::lock_guard<std::mutex> lock(g_lock);
        dir = g_configDir;
    }
    return plat::Folders::Join(dir.empty() ? GetConfigDir() : dir, kFileName);
}

// Fills a record that is not yet published, so the fields are written without a lock.
void CIConfig::FillConfigParam(tagConfigParam& param)
{
    XLOG_FUNC_TRACE("CIConfig::FillConfigParam");
    plat::IniFile file;
    file.Load(GetConfigFileName()); // a missing or unreadable file leaves every default
    for (const StringKey& k : kStringKeys)
        param.*k.field = file.GetString(k.section, k.key, k.def, kValueChars);
    for (const IntKey& k : kIntKeys)
        param.*k.field = file.GetInt(kSdk, k.key, k.def);
    // "a.com,b.com" is stored as "a.com%3bb.com".
    StringReplace(param.AppDomains, ",", "%3b");
}

void CIConfig::StringReplace(std::string& s, std::string from, std::string to)
{
    XLOG_FUNC_TRACE("CIConfig::StringReplace");
    if (from.empty())
        return;
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever. In "a,b" the comma at 1 becomes "%3b" and the search goes on at 4.
    // An empty search text would match at every position, hence the early return.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string CIConfig::GetConfigOfServerVer()
{
    // Read from the file on each call, not from the record.
    return plat::GetProfileString(kMatch, "ServerConfigVersion", "", GetConfigFileName(), kMappingChars);
}

int CIConfig::UpLoadConfigFromServer(std::string xml)
{
    CMarkup doc;
    doc.SetDoc(xml);
    int result = 1;
    if (!doc.FindElem())
        return result;
    if (doc.FindChildElem("serverinfo")) {
        // Makes serverinfo the current element, so that the loop sees its children; OutOfElem must
        // undo this before the root's other children can be searched.
        doc.IntoElem();
        while (doc.FindChildElem()) {
            if (UpLoadPairConfig(doc.GetChildTagName(), doc.GetChildData()) != 1)
                result = 0; // the other settings are still merged
        }
        doc.OutOfElem();
    }
    // A child search only moves forward, so without the reset a srvInfoVer standing before
    // serverinfo would be missed.
    doc.ResetChildPos();
    if (doc.FindChildElem("srvInfoVer"))
        result = UpLoadConfig("ServerConfigVersion", "srvInfoVer", doc.GetChildData(), "");
    return result;
}

int CIConfig::UpLoadConfig(std::string section, std::string key, std::string value, std::string file)
{
    // A named file goes to the host program's folder even when SetConfigDir chose another one;
    // that choice applies to sdkconfig.ini alone.
    const std::string path = file.empty() ? GetConfigFileName() : GetConfigDir() + file;
    return plat::WriteProfileString(section, key, value, path) ? 1 : 0;
}

int CIConfig::UpLoadPairConfig(std::string name, std::string value)
{
    std::string file, section, key;
    // A name without a usable mapping writes nothing and counts as a failure, so the mapping
    // section decides which settings a server can change.
    if (FindPair2Item(file, section, key, name) != 1)
        return 0;
    return UpLoadConfig(section, key, SplitURLString(value), file);
}

// Resolves a pushed name through a mapping of the form "[file][section]key". For
// "[sdkconfig.ini][SDK]AasServer" the first split gives the file and "[SDK]AasServer", the second
// the section "SDK" and the key "AasServer". With "[][SDK]AasServer" the file is empty, which
// UpLoadConfig takes as sdkconfig.ini. An absent name reads as an empty mapping and fails the
// first split; the outputs are then left untouched.
int CIConfig::FindPair2Item(std::string& file, std::string& section, std::string& key, std::string name)
{
    const std::string mapping(
        plat::TrimBlanks(plat::GetProfileString(kMatch, name, "", GetConfigFileName(), kMappingChars)));
    std::string target, rest, sectionPart, keyPart;
    if (!SplitBracket(mapping, target, rest) || !SplitBracket(rest, sectionPart, keyPart))
        return 0;
    file = target;
    section = plat::TrimBlanks(sectionPart);
    key = keyPart;
    return 1;
}

std::string CIConfig::SplitURLString(std::string value)
{
    const std::string split =
        plat::GetProfileString(kMatch, "SplitString", "", GetConfigFileName(), kListChars);
    // An empty split text would match at the start and cut every value to nothing.
    if (split.empty())
        return value;
    // Keeps what stands before the first split text: with "||", "one||two" becomes "one". A value
    // without it passes whole.
    const size_t at = value.find(split);
    return at == std::string::npos ? value : value.substr(0, at);
}

// Returns only the scheme to put in front of the address, and an empty string when the address
// already has one.
std::string CIConfig::CheckHeadString(std::string address)
{
    const std::string trimmed(plat::TrimBlanks(address));
    // Searching backwards from position 0 tests the start alone, so a scheme further inside the
    // address does not count. The comparison is case-sensitive.
    if (trimmed.rfind("http://", 0) == 0 || trimmed.rfind("https://", 0) == 0)
        return {};
    const size_t colon = trimmed.find(':');
    if (colon == std::string::npos)
        return "http://";
    // For "localhost:8080" this is "8080". The http list is asked before the https list, so http
    // wins when both match, and it is also the answer when neither does.
    const std::string port(plat::TrimBlanks(trimmed.substr(colon + 1)));
    const std::string file = GetConfigFileName();
    if (plat::GetProfileString(kMatch, "UsingHttpHeadPort", "", file, kListChars).find(port) !=
        std::string::npos)
        return "http://";
    if (plat::GetProfileString(kMatch, "UsingHttpsHeadPort", "", file, kListChars).find(port) !=
        std::string::npos)
        return "https://";
    return "http://";
}
