// The share-user list of the catalog cache (VDCache.h) and its file (VDShareUser.h).
//
// A load builds its map apart and swaps it in under the share-user lock, so a reader sees the old list
// or the new one, never one half made. The file is written beside and renamed over the old one, readable
// by the user alone: it holds names and phone numbers.
#include "VDCache.h"
#include "VDShareUser.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/core/Folders.h"
#include "platform/core/PlainName.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "sdk/KestrelSdk.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one failure code that ItemGetListCallback also reports to another window. Other nonzero
// results are only logged.
constexpr int kTokenInvalid = 102;
// Tells the views to list their folder again.
constexpr int kOpenAttempts = 3;
constexpr size_t kLoginInfoMax = 2047;

// One instance serves the whole process. The lock guards users. The two flags are atomic because
// HasInitShareUser and the callback touch them without it.
struct tagShareUsers
{
    std::mutex lock;
    std::map<std::string, std::string> users;
    std::atomic<bool> loaded{false};
    std::atomic<bool> loading{false};
};

tagShareUsers& ShareUsers()
{
    static tagShareUsers state;
    return state;
}

// A contact without a name is listed under its number, so ("555", "") is stored as 555 with the
// name 555.
void AddUser(std::map<std::string, std::string>& users, const std::string& number, const std::string& name)
{
    users.emplace(number, name.empty() ? number : name); // a number already there keeps its entry
}

// Each text gets a trailing comma and the list ends with a semicolon: "a" and "b" give "a,b,;",
// and an empty list gives just ";".
std::string List(const std::vector<std::string>& texts, bool encode)
{
    std::string out;
    for (const std::string& text : texts)
        out += (encode ? UrlEncode(text) : text) + ",";
    return out + ";";
}

// Returns what stands before the first semicolon, so "555;x" gives "555". A missing key or value,
// or a value without a semicolon, gives an empty string, which WriteItemInfoToFile refuses.
std::string AccountOfLogin()
{
    plat::RegKey key;
    std::string value;
    if (key.Open(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane") != plat::kErrorSuccess ||
        key.QueryString("RCSLoginInfo", value, kLoginInfoMax) != plat::kErrorSuccess)
        return {};
    const size_t semicolon = value.find(';');
    return semicolon == std::string::npos ? std::string() : value.substr(0, semicolon);
}

} // namespace

// Builds one line of 17 fields, each closed by a semicolon. Fields are found by position, so an
// unused one must still write its semicolon. Groups 1 and 2 give "1,2,;" as field 6. Names and
// notes are URL-encoded to keep separators in them from splitting a field, while the id and the
// numbers go in as they are.
std::string ContactCacheLine(const tagItemInfo& item)
{
    std::string line = item.contactId + ";" + "0;" + UrlEncode(item.name) + ";" + UrlEncode(item.szNameSpell) + ";" +
                       ";"; // 1 to 5
    std::string groups;
    for (const int group : item.groups)
        groups += std::to_string(group) + ",";
    line += groups + ";";                    // 6
    line += ";";                             // 7
    line += ";";                             // 8: an empty list
    line += ";;;;;";                         // 9 to 13
    line += List(item.mobile, false);        // 14
    line += List(item.note, true);           // 15
    line += ";;";                            // 16, 17
    return line + "\r\n";
}

// Replaces the whole file. An empty item list still succeeds and leaves an empty file.
bool WriteItemInfoToFile(const std::vector<tagItemInfo>& items)
{
    XLOG_FUNC_TRACE("WriteItemInfoToFile");
    const std::string account = AccountOfLogin();
    // The account becomes a folder name: only one plain name may.
    if (account.empty() || !plat::IsPlainName(account) || plat::Folders::SafeName(account) != account) {
        TANSY_LOG(misc::LOG_ERROR, "contact_cache.ini: no account");
        return false;
    }
    const std::string folder =
        plat::Folders::Join(plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy"), account);
    if (!plat::Folders::MakeDirs(folder))
        return false;
    const std::string path = plat::Folders::Join(folder, "contact_cache.ini");
    const std::string temporary = path + ".new";
    int fd = -1;
    for (int attempt = 0; attempt < kOpenAttempts && fd < 0; ++attempt)
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        TANSY_LOG(misc::LOG_ERROR, "contact_cache.ini could not be opened");
        return false;
    }
    std::string text;
    for (const tagItemInfo& item : items)
        text += ContactCacheLine(item);
    bool written = true;
    // A write may take only part of the text, so the loop goes on from the bytes done. Zero or a
    // negative result ends it as a failure.
    for (size_t done = 0; done < text.size() && written;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        if (written)
            done += static_cast<size_t>(n);
    }
    // The mode given to open applies only to a file it creates, so a leftover temporary file has
    // its mode set here. The sync comes before the rename so that the new name doesn't point to
    // data not yet on disk.
    written = ::fchmod(fd, 0600) == 0 && written && ::fsync(fd) == 0;
    // Close comes first in the condition, so the descriptor is released even after a failed write.
    written = ::close(fd) == 0 && written;
    // The automation module reads the file under a shared flock; the exclusive one held across the
    // rename makes a reader that opened the old file wait, then open the new one.
    const int lock = written ? ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (lock >= 0)
            ::close(lock);
        ::unlink(temporary.c_str());
        // The old file keeps its contents here, since only a successful rename replaces it.
        TANSY_LOG(misc::LOG_ERROR, "contact_cache.ini was not written");
        return false;
    }
    if (lock >= 0)
        ::close(lock);
    return true;
}

// Starts a load and returns before its result is known. False means that one is already running or
// that the request was refused.
bool CVDCache::InitShareUser(int)
{
    XLOG_FUNC_TRACE("CVDCache::InitShareUser");
    tagShareUsers& s = ShareUsers();
    // Makes the test and the setting of loading one step, so two callers can't both start a load.
    std::lock_guard lock(s.lock);
    if (s.loading)
        return false;
    s.loading = true;
    tagItemGetListParam param;
    param.withGroup = "1";
    param.sort = "1";
    tagItemGetListRet ret;
    if (itemGetList(param, ret, reinterpret_cast<void*>(&CVDCache::ItemGetListCallback), nullptr) == 0)
        return true;
    // A refused request must clear the flag here, or each later call would return false.
    s.loading = false;
    return false;
}

bool CVDCache::HasInitShareUser()
{
    XLOG_FUNC_TRACE("CVDCache::HasInitShareUser");
    return ShareUsers().loaded;
}

void CVDCache::SetGetShareUserSuccess(bool loaded)
{
    XLOG_FUNC_TRACE("CVDCache::SetGetShareUserSuccess");
    ShareUsers().loaded = loaded;
}

// Replaces the caller's map with a copy. When the list is empty, the caller's map keeps what it
// held.
void CVDCache::GetShareUser(std::map<std::string, std::string>& users)
{
    XLOG_FUNC_TRACE("CVDCache::GetShareUser");
    tagShareUsers& s = ShareUsers();
    std::lock_guard lock(s.lock);
    if (!s.users.empty())
        users = s.users;
}

// Empties the list but leaves the loaded flag as it was.
void CVDCache::SetShareNull()
{
    XLOG_FUNC_TRACE("CVDCache::SetShareNull");
    tagShareUsers& s = ShareUsers();
    std::lock_guard lock(s.lock);
    s.users.clear();
}

// An entry added here lasts until the next successful load, which swaps in a whole new list.
void CVDCache::SetShareUser(const std::string& number, const std::string& name)
{
    XLOG_FUNC_TRACE("CVDCache::SetShareUser");
    tagShareUsers& s = ShareUsers();
    std::lock_guard lock(s.lock);
    AddUser(s.users, number, name);
}

void CVDCache::ItemGetListCallback(int result, const tagItemGetListRet& answer)
{
    XLOG_FUNC_TRACE("CVDCache::ItemGetListCallback");
    tagShareUsers& s = ShareUsers();
    const tagItemGetListRet ret = answer;
    if (result != 0) {
        // A failed load keeps the users of the previous one, and only the flag shows the failure.
        s.loaded = false;
        TANSY_LOG(misc::LOG_ERROR, "Get List Fail! iRet = %d", result);
        if (result == kTokenInvalid) {
            TANSY_LOG(misc::LOG_INFO, "Send SHELL_NIMBRA_TOKEN_INVALID To Nimbra");
            plat::CopyData msg;
            msg.dwData = SHELL_NIMBRA_TOKEN_INVALID;
            if (plat::EndpointClient::SendToFirst(COMMAND_WINDOW_CLASS, msg, nullptr, Untils::kVDSendTimeoutMs) ==
                ENOENT)
                TANSY_LOG(misc::LOG_ERROR, "can't find WND_MSG_BRINDLE_TANSY!!!");
        }
        s.loading = false;
        return;
    }
    std::map<std::string, std::string> users;
    for (const tagItemInfo& item : ret.items)
        for (const std::string& number : item.mobile)
            if (!number.empty())
                AddUser(users, number, item.name);
    {
        // The lock covers just the swap. The old entries end up in the local map and are freed
        // after the lock is released.
        std::lock_guard lock(s.lock);
        s.users.swap(users);
    }
    s.loaded = true;
    WriteItemInfoToFile(ret.items);
    // Cleared after the file is written, so InitShareUser can't start another load during the
    // write.
    s.loading = false;
    // Sent after the swap, so a receiver that asks for the users again gets the new list. A failed
    // file write doesn't hold it back.
    plat::CopyData relist;
    relist.dwData = kSharesChangedCode;
    Untils::SendCopyData2VD(relist);
}
