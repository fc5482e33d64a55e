/*
 * Turns the sign-in record in the registry into a running drive session. Login checks the
 * program's lock and hands over to InitLoginInfoFromRegistry, which reads the record, starts the
 * SDK once, parses and converts the fields and compares them with the values held. On a change of
 * account it rebuilds the caches before the token goes to the SDK. That run holds m_signInLock and
 * takes m_lock inside it for short copies, so the lock order is m_signInLock, then m_lock. Hooks
 * are copied out under m_lock and called after its release, which lets them use the getters.
 */
#include "VDSignIn.h"

#include "BreviaryCache.h"
#include "VDCache.h"
#include "VDModule.h"
#include "Util.h"
#include "VDShareFileCache.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/Untils.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/com/ComModules.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/PlainName.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/IniFile.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "sdk/KestrelSdk.h"

#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace signin {
namespace {

constexpr char kRootId[] = "00019700101000000001";
// Counts two bytes per UTF-16 unit plus two for the terminator, so the longest accepted record has
// 1023 units: 1023 * 2 + 2 = 2048.
constexpr size_t kMaxRecordBytes = 2048;

std::string DocumentsTansy()
{
    return plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy");
}

std::string DriveLogDir()
{
    return plat::Folders::Join(DocumentsTansy(), "log/VD");
}

// The value as the program wrote it; false unless it is a string within the record's limit.
bool ReadRecord(std::string& value)
{
    plat::RegKey key;
    if (key.Open(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane") != plat::kErrorSuccess)
        return false;
    // The stored type is checked before the text is used, so a binary or number value under the
    // same name is refused.
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (key.QueryValue("RCSLoginInfo", &type, &data) != plat::kErrorSuccess)
        return false;
    if (type != plat::kRegSz && type != plat::kRegExpandSz)
        return false;
    // The limit counts the stored text as the system stores it: two bytes a character.
    if (key.QueryString("RCSLoginInfo", value) != plat::kErrorSuccess || value.empty() ||
        plat::TextCodec::Utf8ToUtf16(value).size() * 2 + 2 > kMaxRecordBytes)
        return false;
    return true;
}

// A missing key or value gives an empty string; callers cannot tell that from a value stored
// empty.
std::u16string ReadTansyString(const char* name)
{
    plat::RegKey key;
    std::string value;
    if (key.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) != plat::kErrorSuccess ||
        key.QueryString(name, value) != plat::kErrorSuccess)
        return {};
    return plat::TextCodec::Utf8ToUtf16(value);
}

// The address of a function in this module finds the module's own path, which differs from the
// host process's. When no program folder can be derived from that path, the install folder stands
// in.
std::string ModuleFolderAbove()
{
    const std::string self = CComModules::PathOf(reinterpret_cast<const void*>(&DocumentsTansy));
    std::string programFolder, inProgram;
    if (!VDModule::ProgramPaths(self, programFolder, inProgram))
        return plat::Folders::InstallDir();
    return programFolder;
}

// An empty configDir goes to the SDK as a null pointer, not as an empty string.
bool RealSdkInit(const std::string& logDir, const std::string& configDir)
{
    return init(logDir.c_str(), 0, configDir.empty() ? nullptr : configDir.c_str(), 1);
}

// Started detached, so the program outlives the host process. The arguments go over as a list and
// need no quoting; true says only that the process started.
bool RealLaunch(const std::string& program, const std::vector<std::string>& args)
{
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

} // namespace
} // namespace signin

using namespace signin;

CVDSignIn& CVDSignIn::Instance()
{
    static CVDSignIn instance;
    return instance;
}

// Stops after the third non-empty field: ";a;;b;c;d" gives a, b and c. A trailing ';' adds
// nothing, so "a;b;" still has two fields and fails. On failure record is left untouched.
bool CVDSignIn::ParseLoginRecord(const std::string& value, VDLoginRecord& record)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= value.size() && fields.size() < 3) {
        const size_t end = value.find(';', start);
        std::string field = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!field.empty())
            fields.push_back(std::move(field));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (fields.size() < 3)
        return false;
    record.account = fields[0];
    record.token = fields[1];
    record.deviceId = fields[2];
    return true;
}

std::string CVDSignIn::AccountFolder(const std::string& account)
{
    // The account names folders that are emptied recursively: one plain name only.
    if (account.empty() || !plat::IsPlainName(account))
        return {};
    return plat::Folders::Join(DocumentsTansy(), account);
}

// Worked out at the first call and kept for the life of the process, since the module does not
// move while it is loaded.
std::string CVDSignIn::ProgramFolder() const
{
    static const std::string folder = ModuleFolderAbove();
    return folder;
}

// The environment is read at each call; a variable that is set but empty counts as not set.
std::string CVDSignIn::SdkConfigDir() const
{
    const char* dir = std::getenv("TANSY_SDK_CONFIG_DIR");
    return dir && *dir ? std::string(dir) : ProgramFolder();
}

// Takes effect at the next use of each hook. sdkInit and setTokenInfo run while m_signInLock is
// held, so they must not start another sign-in, which would block on that lock.
void CVDSignIn::SetHooks(Hooks hooks)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hooks = std::move(hooks);
}

void CVDSignIn::SetPendingUpload(PendingUpload pending)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pendingUpload = pending;
}

// Without a callback the folder itself goes too, and InitLoginInfoFromRegistry creates it again
// afterwards. With one, the top folder stays. Errors are swallowed: what cannot be removed is left
// behind.
void CVDSignIn::ResetOpenFiles(const std::string& folder, PendingUpload pending)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!pending) {
        fs::remove_all(folder, ec);
        return;
    }
    // Files first (links are removed, never followed), then the folders left empty, deepest first.
    std::vector<fs::path> folders;
    // A missing folder sets ec and the loop does not run. A failed removal inside the body does
    // not end the walk, because increment(ec) resets ec before the condition tests it.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            folders.push_back(it->path());
        else if (!pending(it->path().string()))
            fs::remove(it->path(), ec);
    }
    // The walk lists a parent before its children, so going backwards takes "a/b" before "a", and
    // "a" may be empty by then. A folder that holds a waiting file is not empty and stays.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
        if (fs::is_empty(*f, ec))
            fs::remove(*f, ec);
}

// Only stores the receivers; caches already running do not get them until the next SetUpCaches. A
// null receiver is not registered.
void CVDSignIn::SetCacheReceivers(VDCacheEventReceiver listing, VDCacheEventReceiver page)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_listingReceiver = listing;
    m_pageReceiver = page;
}

// Takes both locks in the order a sign-in uses, so it waits for a running one to finish. Hooks,
// receivers and the two counters are kept.
void CVDSignIn::ResetForTest()
{
    std::lock_guard<std::mutex> signIn(m_signInLock);
    std::lock_guard<std::mutex> guard(m_lock);
    m_account.clear();
    m_token.clear();
    m_proxyText.clear();
    m_userId.clear();
    m_passId.clear();
    m_sdkStarted = false;
    m_firstInit = true;
}

// Hands out a copy, which stays valid when a sign-in on another thread replaces the member.
std::string CVDSignIn::Account() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_account;
}

std::string CVDSignIn::Token() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_token;
}

std::u16string CVDSignIn::GetUserID() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_userId;
}

void CVDSignIn::SetUserID(const std::u16string& id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_userId = id;
}

std::u16string CVDSignIn::GetPassID() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_passId;
}

bool CVDSignIn::IsProgramSignedIn() const
{
    std::function<bool()> signedIn;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        signedIn = m_hooks.signedIn;
    }
    return signedIn ? signedIn() : plat::NamedMutex::IsHeld(SYNC_LOGIN_MUTEX);
}

// Answers E_ACCESSDENIED even when the program was started: the user still has to sign in, and a
// later call then finds the lock held. With the lock held but an unusable record, access is
// refused and nothing is started.
long CVDSignIn::Login()
{
    XLOG_FUNC_TRACE("CIVDShellFolder::_Login");
    std::function<bool(const std::string&, const std::vector<std::string>&)> launch;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        launch = m_hooks.launch;
    }
    if (IsProgramSignedIn())
        return InitLoginInfoFromRegistry() ? S_OK : E_ACCESSDENIED;
    // Nobody is signed in: the program is started so that the user can sign in.
    const std::string program = plat::Folders::Join(ProgramFolder(), "Nimbra");
    TANSY_LOG(misc::LOG_INFO, "nobody is signed in: starting %s", program.c_str());
    if (!(launch ? launch(program, {}) : RealLaunch(program, {})))
        TANSY_LOG(misc::LOG_ERROR, "the program could not be started: %s", program.c_str());
    return E_ACCESSDENIED;
}

// Needs m_signInLock held by the caller, as m_sdkStarted has no other protection. A failure leaves
// the flag false, so the next sign-in tries again.
bool CVDSignIn::StartSdk()
{
    if (m_sdkStarted)
        return true;
    const std::string logDir = DriveLogDir();
    if (!plat::Folders::MakeDirs(logDir, 0700))
        return false;
    std::function<bool(const std::string&, const std::string&)> sdkInit;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        sdkInit = m_hooks.sdkInit;
    }
    if (!(sdkInit ? sdkInit(logDir, SdkConfigDir()) : RealSdkInit(logDir, SdkConfigDir())))
        return false;
    TANSY_LOG(misc::LOG_INFO, "初始化VD　SDK成功!");
    m_sdkStarted = true;
    return true;
}

// Splits off the first two fields for the log: "2;host;8080;u;p" gives type "2" and host "host".
// Text without a ';' is taken whole as the type and leaves the host empty. m_proxyText remembers
// the last text, so the second line is logged on a change and not at each sign-in.
void CVDSignIn::ApplyProxyText()
{
    plat::RegKey key;
    std::string text;
    if (key.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) == plat::kErrorSuccess)
        key.QueryString("ProxySetInfo", text);
    // The settings may hold credentials in their later fields: only the type and the host are logged.
    const size_t typeEnd = text.find(';');
    const std::string type = text.substr(0, typeEnd);
    std::string host;
    if (typeEnd != std::string::npos) {
        const size_t hostEnd = text.find(';', typeEnd + 1);
        host = text.substr(typeEnd + 1, hostEnd == std::string::npos ? std::string::npos : hostEnd - typeEnd - 1);
    }
    TANSY_LOG(misc::LOG_INFO, "strTempProxyInfo: type %s", type.c_str());
    std::lock_guard<std::mutex> guard(m_lock);
    if (text != m_proxyText) {
        m_proxyText = text;
        TANSY_LOG(misc::LOG_INFO, "初始化uProxyType:%d, %s", std::atoi(type.c_str()), host.c_str());
    }
}

// Runs under m_signInLock. A cache that does not start is logged and the sign-in goes on. Both
// catalog caches and the breviary cache are given the same cache.db in the account folder.
void CVDSignIn::SetUpCaches(const std::string& account)
{
    InitErrorCodeText();
    const std::string folder = AccountFolder(account);
    const std::string cacheFile = plat::Folders::Join(folder, "cache.db");
    VDCacheEventReceiver listing = nullptr;
    VDCacheEventReceiver page = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_account = account;
        listing = m_listingReceiver;
        page = m_pageReceiver;
    }
    // The folder has to exist before cache.db and NimbraSet.ini are opened in it.
    plat::Folders::MakeDirs(folder, 0700);
    CVDCache* cache = CVDCache::GetInstance();
    // The cache is one process-wide instance that may still serve the previous account, so it is
    // shut down before it is started on the new account's file.
    cache->Destroy();
    if (cache->Initialize(VDCACHE_MODE_ASYNC, true, cacheFile, account) != VDCACHE_OK)
        TANSY_LOG(misc::LOG_ERROR, "the catalog cache did not start");
    if (listing)
        cache->AddEventReceiver(listing);
    if (page)
        cache->AddUpdatePageEventReceiver(page);
    CVDShareFileCache* shares = CVDShareFileCache::GetInstance();
    shares->Destroy();
    if (shares->Initialize(VDCACHE_MODE_ASYNC, true, cacheFile, account) != VDCACHE_OK)
        TANSY_LOG(misc::LOG_ERROR, "the received-share cache did not start");
    if (listing)
        shares->AddEventReceiver(listing);
    if (page)
        shares->AddUpdatePageEventReceiver(page);
    CBreviaryCache::BreviaryMap breviaries;
    CBreviaryCache::GetInstance()->Initialize(true, cacheFile, breviaries);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_userId = ReadTansyString("User_ID");
        m_passId = ReadTansyString("PassID");
    }
    const std::string settings = plat::Folders::Join(folder, "NimbraSet.ini");
    // Append mode creates the file when it is missing and leaves the contents of an existing one
    // alone.
    if (FILE* f = std::fopen(settings.c_str(), "a"))
        std::fclose(f);
    else
        TANSY_LOG(misc::LOG_ERROR, "Write NimbraSet.ini Fail!!!");
    PendingUpload pending = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        pending = m_pendingUpload;
    }
    ResetOpenFiles(plat::Folders::Join(folder, "VDOpenFiles"), pending);
    m_firstInit = false;
    // Raised last, so a caller that sees the count change finds the caches, the ids and the
    // open-files folder already handled.
    ++m_cacheSetups;
}

// Does nothing unless Config.ini loads and its IsPreCache is exactly "1"; a missing file or entry
// means no prefetch.
void CVDSignIn::PrefetchWhenAsked(const std::string& account)
{
    plat::IniFile config;
    if (config.Load(plat::Folders::Join(ProgramFolder(), "Config.ini")) != 0)
        return;
    if (config.GetString("Lumenfold", "IsPreCache", "") != "1")
        return;
    CVDCache::GetInstance()->PrefetchAllCatalog("", kRootId, false);
    tagGetShareListReq req;
    req.account = account;
    req.sndRcv = "1";
    req.status = "2";
    req.readStatus = "0";
    req.retrievalItem = "0";
    CVDShareFileCache::GetInstance()->FetchShareCatalog(kRootId, req);
}

// Returns true without further work when account and token are unchanged. The checks that can fail
// come before the first change to the account's data, so a refused record leaves the current
// account and caches as they were.
bool CVDSignIn::InitLoginInfoFromRegistry()
{
    XLOG_FUNC_TRACE("CIVDShellFolder::_InitLoginInfoFromRegistry");
    std::lock_guard<std::mutex> signIn(m_signInLock);
    std::string value;
    if (!ReadRecord(value))
        return false;
    if (!StartSdk())
        return false;
    VDLoginRecord record;
    if (!ParseLoginRecord(value, record))
        return false;
    ApplyProxyText();
    // Account and token are kept and compared in the ANSI form, so the conversion has to come
    // before the comparison with m_account and m_token.
    const std::string account = plat::TextCodec::Utf8ToAnsi(record.account);
    const std::string token = plat::TextCodec::Utf8ToAnsi(record.token);
    const std::string deviceId = plat::TextCodec::Utf8ToAnsi(record.deviceId);
    // Checked on the converted text, because that is the form the folder name is built from.
    if (AccountFolder(account).empty()) {
        TANSY_LOG(misc::LOG_ERROR, "the sign-in record names no plain account");
        return false;
    }
    std::string currentAccount, currentToken;
    std::function<int(const std::string&, const std::string&, const std::string&)> setToken;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        currentAccount = m_account;
        currentToken = m_token;
        setToken = m_hooks.setTokenInfo;
    }
    if (account == currentAccount && token == currentToken)
        return true;

    TANSY_LOG(misc::LOG_INFO, "the signed-in account or its token changed (account %s)", account.c_str());
    // Reached only when account or token changed; signing in again with the same pair leaves a set
    // quit flag standing.
    quitFlag = 0;
    const std::string folder = AccountFolder(account);
    plat::IniFile settings;
    // At an account's first sign-in the file does not exist yet, as SetUpCaches creates it later;
    // both flags then take their default of 1.
    settings.Load(plat::Folders::Join(folder, "NimbraSet.ini"));
    newFunctionMsg = settings.GetInt("Lumenfold", "NewFunctionMsg", 1);
    newFunctionSafeBox = settings.GetInt("Lumenfold", "NewFunctionSafeBox", 1);
    if (account != currentAccount || m_firstInit)
        SetUpCaches(account);
    {
        // The token is stored after the caches are set up, while SetUpCaches stores the account at
        // its start. In between, Account() already answers the new account and Token() still the
        // old token.
        std::lock_guard<std::mutex> guard(m_lock);
        m_token = token;
    }
    if (setToken)
        setToken(account, token, deviceId);
    else
        SetTokenInfo(account, token, deviceId);
    // Counts the hand-over to the SDK only; the share reset, the folder and the prefetch below may
    // still be under way when a waiter sees it.
    ++m_tokenUpdates;
    CVDCache::GetInstance()->SetShareNull();
    CVDCache::GetInstance()->SetGetShareUserSuccess(false);
    Util::initNimbraAndOPToken();
    // Needed after SetUpCaches too, since ResetOpenFiles without a callback removes the folder
    // itself.
    if (!plat::Folders::MakeDirs(plat::Folders::Join(folder, "VDOpenFiles"), 0700))
        TANSY_LOG(misc::LOG_ERROR, "Create VD_OPEN_FILES Fail!!!");
    PrefetchWhenAsked(account);
    TANSY_LOG(misc::LOG_INFO, "初始化完毕");
    return true;
}
