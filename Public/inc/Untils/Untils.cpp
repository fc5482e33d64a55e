// The shared helpers (Untils.h).
#include "Public/inc/Untils/Untils.h"

#include "Public/inc/Untils/IniFile.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/UntilsConst.h"

#include "platform/core/Folders.h"
#include "platform/misc/TextLog.h"
#include "platform/core/TextCodec.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/registry/RegKey.h"
#include "sdk/KestrelSdk.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <mntent.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace Untils {

namespace {

constexpr char kQuorlaneKey[] = "SOFTWARE\\Quorlane";
constexpr size_t kRegTextMax = 1023;
// The token value is read into a buffer of 2048 bytes.
constexpr size_t kOPTokenMax = 1023;
// A search of the endpoints that failed (not: found none, or one did not answer) is tried this often.
constexpr int kSendAttempts = 3;

const char* const kProbeSites[] = {"www.baidu.com", "www.qq.com", "www.163.com", "www.sina.com.cn",
                                   "www.sohu.com"};

bool OpenProductKey(plat::RegKey& key)
{
    // Create rather than Open, so that a first write finds its key. GetRegDWORD comes through here
    // too, so even a read can create the key.
    return key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY) == plat::kErrorSuccess;
}

bool SendsAgain(int rc)
{
    // Success and these three errors are final answers for the send loops below; another attempt
    // is made for other errors only.
    return rc != 0 && rc != ENOENT && rc != ETIMEDOUT && rc != EACCES;
}

// The file-kind table, made once.
const std::map<std::string, int>& FileKinds()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // it is only read afterwards, so lookups need no lock.
    static const std::map<std::string, int> kinds = [] {
        const std::pair<int, const char*> pairs[] = {
            {1, ".jpg"},  {1, ".ico"},  {1, ".bmp"},  {1, ".png"},  {1, ".gif"},  {1, ".pic"},  {1, ".tif"},
            {2, ".mp3"},  {2, ".wav"},  {2, ".aif"},  {2, ".au"},   {2, ".ram"},  {3, ".wmv"},  {3, ".asf"},
            {3, ".asx"},  {3, ".rm"},   {3, ".rmvb"}, {3, ".mpg"},  {3, ".mpeg"}, {3, ".mpe"},  {3, ".dat"},
            {3, ".vob"},  {3, ".dv"},   {3, ".3gp"},  {3, ".3g2"},  {3, ".mov"},  {3, ".avi"},  {3, ".mkv"},
            {3, ".mp4"},  {3, ".m4v"},  {3, ".flv"},  {5, ".txt"},  {5, ".doc"},  {5, ".hlp"},  {5, ".wps"},
            {5, ".rtf"},  {5, ".htm"},  {5, ".pdf"},  {5, ".docx"}, {6, "."},     {7, ".xlsx"}, {7, ".xls"},
            {8, ".pptx"}, {8, ".ppt"}};
        std::map<std::string, int> table;
        for (const auto& [kind, ext] : pairs)
            table.emplace(ext, kind);
        return table;
    }();
    return kinds;
}

} // namespace

int SendCopyData2VD(const plat::CopyData& msg)
{
    int rc = ENOENT;
    // The attempts follow each other without a pause, and the result of the last one is returned.
    // The starting ENOENT is overwritten by the first attempt.
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        rc = plat::EndpointClient::SendToEach(VD_VIEW_CLASS, msg, nullptr, kVDSendTimeoutMs);
        if (!SendsAgain(rc))
            break;
    }
    return rc;
}

int SendCopyData2FirstVD(const plat::CopyData& msg)
{
    int rc = ENOENT;
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        rc = plat::EndpointClient::SendToFirst(VD_VIEW_CLASS, msg, nullptr, kVDSendTimeoutMs);
        if (!SendsAgain(rc))
            break;
    }
    return rc;
}

bool SetRegString(const std::wstring& name, const std::wstring& value)
{
    plat::RegKey key;
    // The value is written only if the key could be opened. Name and value reach the registry as
    // UTF-8.
    return OpenProductKey(key) && key.SetString(WideToUtf8(name), WideToUtf8(value)) == plat::kErrorSuccess;
}

bool SetRegDWORD(const std::wstring& name, int value)
{
    plat::RegKey key;
    // The int is stored by its bit pattern, so -1 is kept as 0xFFFFFFFF and GetRegDWORD's cast
    // turns it back into -1.
    return OpenProductKey(key) &&
           key.SetDword(WideToUtf8(name), static_cast<uint32_t>(value)) == plat::kErrorSuccess;
}

bool GetRegDWORD(const std::wstring& name, int* out)
{
    plat::RegKey key;
    uint32_t value = 0;
    // On failure *out keeps what the caller had in it, so a default set beforehand survives.
    if (!OpenProductKey(key) || key.QueryDword(WideToUtf8(name), value) != plat::kErrorSuccess)
        return false;
    *out = static_cast<int>(value);
    return true;
}

int SaveProxySetInfo(const std::string& type, const std::string& host, const std::string& port)
{
    // Type "2", host "proxy" and port "8080" are stored as "2;proxy;8080;;". The fields are joined
    // without escaping, so none of them may contain a ';'.
    return SetRegString(L"ProxySetInfo", AnsiToWide(type + ";" + host + ";" + port + ";;")) ? 1 : 0;
}

int SaveOPToken(const std::string& domainToken, const std::string& accessToken, const std::string& accessSecret)
{
    // GetRegNimbra_OPToken splits this text at its first two ':', so the domain token and the
    // access token must not contain one; the secret may. The order of the parts has to stay the
    // same in both functions.
    return SetRegString(L"Nimbra_OPToken", AnsiToWide(domainToken + ":" + accessToken + ":" + accessSecret)) ? 1
                                                                                                           : 0;
}

int GetRegNimbra_OPToken(std::string& whole, std::string& domainToken, std::string& accessToken,
                         std::string& accessSecret)
{
    plat::RegKey key;
    std::string value;
    // Opens the key without creating it, unlike the setters. Until the value has been read, none
    // of the four outputs is touched.
    if (key.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) != plat::kErrorSuccess ||
        key.QueryString("Nimbra_OPToken", value, kOPTokenMax) != plat::kErrorSuccess)
        return 0;
    // Set before the split, so a return of 0 can still leave outputs changed: "a:b" sets whole to
    // "a:b" and domainToken to "a", and leaves the other two as they were. Callers have to go by
    // the return value.
    whole = value;
    const size_t first = value.find(':');
    if (first == std::string::npos)
        return 0;
    domainToken = value.substr(0, first);
    const size_t second = value.find(':', first + 1);
    if (second == std::string::npos)
        return 0;
    // For "d:a:s:x" the separators are at 1 and 3, which gives "a" here and "s:x" as the secret.
    accessToken = value.substr(first + 1, second - first - 1);
    accessSecret = value.substr(second + 1);
    return 1;
}

bool UpdateRCSLoginToken(const std::string& token)
{
    plat::RegKey key;
    std::string value;
    if (key.Open(plat::RegHive::CurrentUser, kQuorlaneKey) != plat::kErrorSuccess ||
        key.QueryString("RCSLoginInfo", value, kRegTextMax) != plat::kErrorSuccess)
        return false;
    const size_t first = value.find(';');
    // Without a first ';' the second stays npos too, so one test covers both. Searching on from
    // npos + 1 would start again at 0.
    const size_t second = first == std::string::npos ? first : value.find(';', first + 1);
    if (second == std::string::npos)
        return false;
    // Only the text between the two separators changes: in "u;old;x" they are at 1 and 5, so three
    // characters from 2 on are replaced. The token is converted from ANSI to UTF-8 on the way; the
    // rest of the value is written back as read.
    value.replace(first + 1, second - first - 1, WideToUtf8(AnsiToWide(token)));
    return key.SetString("RCSLoginInfo", value) == plat::kErrorSuccess;
}

int GetProxyType(int* type)
{
    *type = 1;
    std::string host, port;
    GetIEProxy(host, port);
    // A host that is still empty after the SDK call means no proxy, and the 1 set above stands.
    if (!host.empty())
        *type = 2;
    return 1;
}

int SetNetTrackServer(int type)
{
    if (type == 1) {
        InternetTrackResetServer(kProbeSites[0]);
        // Starts at 1 because the first site was already handed over by the reset call; the others
        // are added to it.
        for (size_t i = 1; i < std::size(kProbeSites); ++i)
            InternetTrackSetServer(kProbeSites[i]);
        return 1;
    }
    std::string host, port;
    GetIEProxy(host, port);
    InternetTrackResetServer(host.c_str());
    return 1;
}

int CreateParentDir(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    // A bare file name has no folder part and needs nothing made, so it counts as success.
    if (folder.empty() || fs::is_directory(folder, ec))
        return 0;
    // create_directory makes a single level, so this gives -1 when the folder above is missing as
    // well. CreateMultiDir makes whole chains.
    return fs::create_directory(folder, ec) ? 0 : -1;
}

bool CntDBClkUploadTast(int change, const std::string& name)
{
    // One count for all callers in the process. The sum is taken from the atomic addition itself;
    // reading count again could pick up another thread's change, and two threads might both see 0
    // or neither.
    static std::atomic<int> count{0};
    const int now = count += change;
    // A start is tested first, so it is announced whatever the count is. Two overlapping uploads
    // send start, start, 0, end as the count goes 1, 2, 1, 0.
    const uint64_t code = change > 0 ? VD_COPYDATA_UPLOAD_START : now <= 0 ? VD_COPYDATA_UPLOAD_END : 0;
    TANSY_LOG(misc::LOG_INFO, "CntDBClkUploadTast Nimbra %d  dwData=%d", now, static_cast<int>(code));
    plat::CopyData msg;
    msg.dwData = code;
    if (!name.empty()) {
        std::u16string text = plat::TextCodec::AnsiToUtf16(name);
        text.push_back(u'\0');
        // Each unit goes out low byte first whatever the machine's byte order: 'A' (0x0041)
        // becomes 0x41, 0x00. The terminator added above is sent as two zero bytes.
        for (const char16_t c : text) {
            msg.bytes.push_back(static_cast<char>(c & 0xFF));
            msg.bytes.push_back(static_cast<char>(c >> 8));
        }
    }
    // Only ENOENT is reported as a missing window; after any other send error, such as a timeout,
    // the function still returns true.
    if (plat::EndpointClient::SendToFirst(COMMAND_WINDOW_CLASS, msg, nullptr, kVDSendTimeoutMs) == ENOENT) {
        TANSY_LOG(misc::LOG_ERROR, "can't find WND_MSG_BRINDLE_TANSY!!!");
        return false;
    }
    return true;
}

int CreateMultiDir(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return 0;
    return plat::Folders::MakeDirs(path) ? 1 : 0;
}

uint64_t GetFileSize(const std::string& path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    // On an error file_size returns the largest uintmax_t, so ec has to be tested. A result of 0
    // may also be an empty file.
    return ec ? 0 : static_cast<uint64_t>(size);
}

std::string GetFileName(const std::string& path, bool withExt)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!withExt) {
        const size_t dot = name.rfind('.');
        // A dot in first place belongs to the name, so ".profile" stays whole; "a.tar.gz" loses
        // its last part and becomes "a.tar".
        if (dot != std::string::npos && dot != 0)
            name.resize(dot);
    }
    return name;
}

std::string GetCurTimeString(const time_t& t)
{
    constexpr time_t kAfter3000 = 32535216000; // 3001-01-01 00:00:00 UTC
    struct tm local {};
    // The range test keeps the year at four digits and so the text at 14 characters. localtime_r
    // fills the caller's struct and not a shared one, which lets threads call this together.
    if (t < 0 || t >= kAfter3000 || !localtime_r(&t, &local))
        return "0";
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: 5 March 2024, 07:08:09
    // gives "20240305070809".
    return FormatString("%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour, local.tm_min, local.tm_sec);
}

bool DeleteFolder(const char* path)
{
    if (!path || !*path)
        return false;
    std::string folder = path;
    // With a trailing '/' a link would be resolved to its target; without it, remove_all removes
    // the link itself. A lone "/" is left as it is.
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    std::error_code ec;
    fs::remove_all(folder, ec);
    // A folder that was not there to begin with counts as deleted. symlink_status looks at the
    // link itself, so a dangling link that is left over still gives false.
    return !ec && !fs::exists(fs::symlink_status(folder, ec));
}

bool GetLogicalDriveRoots(std::vector<std::string>* roots)
{
    FILE* mounts = setmntent("/proc/self/mounts", "r");
    if (!mounts)
        return true;
    struct mntent entry {};
    char buffer[4096];
    // The strings in entry point into buffer and are overwritten by the next call, so the mount
    // point is copied into roots at once. The "/dev/" prefix test drops mounts such as proc and
    // tmpfs.
    while (getmntent_r(mounts, &entry, buffer, sizeof(buffer)))
        if (std::string(entry.mnt_fsname).rfind("/dev/", 0) == 0)
            roots->push_back(entry.mnt_dir);
    endmntent(mounts);
    return true;
}

std::string GetMaxFreeSpaceDrive()
{
    std::vector<std::string> roots;
    GetLogicalDriveRoots(&roots);
    std::string best;
    uint64_t bestFree = 0;
    for (const std::string& root : roots) {
        struct statvfs st {};
        if (statvfs(root.c_str(), &st) != 0 || (st.f_flag & ST_RDONLY))
            continue;
        // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
        // bytes are 4096000. The cast comes first so that the product is computed in 64 bits.
        const uint64_t free = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
        // The strict comparison keeps the first of equal roots and, starting from 0, never picks a
        // full one.
        if (free > bestFree) {
            bestFree = free;
            best = root;
        }
    }
    return best;
}

bool ResetVDViewStyle(const std::string& folder, const std::string& fileName)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // Dot-names are skipped, folders as well as files, so nothing below a hidden folder is
        // changed.
        if (name.empty() || name[0] == '.')
            continue;
        // Linked folders are not entered, since a link back up the tree would make the recursion
        // endless.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            // The result is dropped on purpose of the walk: a subfolder that cannot be listed does
            // not stop its siblings or change the return value.
            ResetVDViewStyle(entry.path().string(), fileName);
        } else if (name == fileName) {
            CIniFile ini;
            if (ini.SetFileName(entry.path().string()))
                ini.WriteString("Lumenfold", "VDViewStyle", "0");
        }
    }
    return true;
}

namespace {

// Catalog ids are ASCII, so a unit count is a character count for every segment that can be one.
template <typename Text> Text UserIdBeforeCatalogIds(const Text& userId, const Text& path)
{
    constexpr size_t kCatalogIdChars = 20;
    Text out;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == Text::npos ? path.size() : slash;
        // The leading '/' of a path yields an empty first segment, which is copied unchanged. With
        // user id "u1", a segment of 20 characters comes out as 22, so a second run over the
        // result would not add the id again.
        if (end - start == kCatalogIdChars)
            out += userId;
        out.append(path, start, end - start);
        if (slash == Text::npos)
            return out;
        out += '/';
        start = slash + 1;
    }
}

} // namespace

std::string InsertUserIdIntoPath(const std::string& userId, const std::string& path)
{
    return UserIdBeforeCatalogIds(userId, path);
}

void AddUserIdToCloudPath(const std::u16string& userId, std::u16string& path)
{
    // The helper builds a separate string while it reads path, and path is replaced only once that
    // is complete.
    path = UserIdBeforeCatalogIds(userId, path);
}

int GetFileTypeByExt(const std::string& ext)
{
    const auto it = FileKinds().find(ext);
    // Keys are lower case and compared exactly, so ".JPG" gives 0, as does an extension without
    // its dot.
    return it == FileKinds().end() ? 0 : it->second;
}

} // namespace Untils
