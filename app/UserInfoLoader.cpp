// The contact table's loader (UserInfoLoader.h).
#include "app/UserInfoLoader.h"

#include "app/MatchListCtrl.h"
#include "app/UserInfoTable.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

using misc::LOG_ERROR;

namespace {

// Turns the address-book groups into table rows on detached threads and lets load numbers decide
// whose rows stay. StartLoadUserInfo collects the contacts, takes a number, counts the worker and
// starts it; LoadUserInfo builds the rows without a lock and compares the numbers under the
// table's lock. The array that loses is freed after the release. As detached threads cannot be
// joined, g_workers and its condition variable tell WaitUserInfoLoads when they have ended.
std::atomic<uint64_t> g_nextLoad{0};
// The number of the load whose rows are in the table; written under the table's lock.
uint64_t g_swappedLoad = 0;

std::mutex g_workersLock;
std::condition_variable g_workersDone;
int g_workers = 0;

char* CopyText(const std::string& text)
{
    // The extra zeroed byte is the terminator. The copy is released with free in FreeRows, which
    // also accepts the null left by a failed allocation.
    char* copy = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (copy)
        std::memcpy(copy, text.data(), text.size());
    return copy;
}

void CopyCut(const std::string& text, char* dst, size_t size)
{
    // size must be at least 1, since size - 1 would wrap around at 0. A field of 20 bytes takes up
    // to 19 bytes of text.
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(dst, text.data(), length);
    dst[length] = '\0';
}

void FreeRows(tagUserInfo* rows, int count)
{
    if (!rows)
        return;
    for (int i = 0; i < count; ++i) {
        std::free(rows[i].pPinyin);
        std::free(rows[i].pKeypad);
    }
    // The two texts came from calloc, the array from new[]; delete[] also runs the destructors of
    // the group id vectors.
    delete[] rows;
}

void FillRow(const tagAddressContact& contact, tagUserInfo& row)
{
    CopyCut(contact.strMobile, row.szNumber, sizeof row.szNumber);
    CopyCut(contact.strName, row.szName, sizeof row.szName);
    // Works on the name already cut, so both name fields end at the same place.
    CMatchListCtrl::GenerateLowercase(row.szName, row.szLowerName, sizeof row.szLowerName);
    row.pPinyin = CopyText(contact.strPinyin);
    row.pKeypad = CopyText(KeypadDigits(contact.strPinyin));
    row.nHeadIndex = -1;
    row.llContactId = contact.llContactId;
    row.vecGroupIds = contact.vecGroupIds;
}

// Below normal: a large address book must not slow the windows down.
void LowerPriority()
{
    // Linux keeps the nice value per thread, so passing the thread id slows this worker and not
    // the whole process.
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 5);
}

} // namespace

std::string KeypadDigits(const std::string& pinyin)
{
    static const char kKeys[] = "22233344455566677778889999";
    std::string digits(pinyin.size(), ' ');
    // Digits stay at the positions of their letters: "wang" gives "9264", and a blank between
    // syllables remains a blank.
    for (size_t i = 0; i < pinyin.size(); ++i)
        if (pinyin[i] >= 'a' && pinyin[i] <= 'z')
            digits[i] = kKeys[pinyin[i] - 'a'];
    return digits;
}

std::vector<tagAddressContact> CollectContacts(const std::vector<tagAddressGroup>& groups)
{
    std::vector<tagAddressContact> taken;
    std::vector<int> processed;
    for (const tagAddressGroup& group : groups) {
        for (const tagAddressContact& contact : group.contacts) {
            // A contact with fewer than two groups cannot have come up in an earlier one, so the
            // search is skipped. With groups 3 and 5 in that order, a contact in both is taken at
            // 3 and left out at 5.
            const bool seen = contact.vecGroupIds.size() >= 2 &&
                              std::any_of(contact.vecGroupIds.begin(), contact.vecGroupIds.end(), [&](int id) {
                                  return std::find(processed.begin(), processed.end(), id) != processed.end();
                              });
            if (!seen)
                taken.push_back(contact);
        }
        // Added after the group's own contacts; done earlier, a contact of several groups would
        // count as seen at its first one.
        processed.push_back(group.nGroupId);
    }
    return taken;
}

uint64_t NextUserInfoLoad()
{
    // Numbers start at 1, so the first load is newer than the initial g_swappedLoad of 0.
    return ++g_nextLoad;
}

bool LoadUserInfo(std::vector<tagAddressContact> contacts, uint64_t load)
{
    XLOG_FUNC_TRACE("LoadUserInfoThreadProc");
    tagUserInfo* rows = nullptr;
    const int count = static_cast<int>(contacts.size());
    if (count > 0) {
        rows = new tagUserInfo[count]();
        for (int i = 0; i < count; ++i)
            FillRow(contacts[i], rows[i]);
    }
    // The new rows are the ones to free unless the swap below exchanges them for the old table.
    tagUserInfo* dropped = rows;
    int droppedCount = count;
    BeginVisitUserInfo();
    // If load 2 was swapped in first, load 1 fails this test and leaves the table alone.
    const bool newer = load > g_swappedLoad;
    if (newer) {
        dropped = UserData;
        droppedCount = UserDataNum;
        UserData = rows;
        UserDataNum = count;
        g_swappedLoad = load;
    }
    EndVisitUserInfo();
    // The old table, or the rows of a load that came too late; both outside the lock.
    FreeRows(dropped, droppedCount);
    if (!newer)
        TANSY_LOG(LOG_ERROR, "LoadUserInfoThreadProc: load %llu ended after a newer one; dropped",
                  static_cast<unsigned long long>(load));
    return newer;
}

int StartLoadUserInfo(const std::vector<tagAddressGroup>& groups)
{
    XLOG_FUNC_TRACE("StartLoadUserInfo");
    std::vector<tagAddressContact> contacts = CollectContacts(groups);
    const uint64_t load = NextUserInfoLoad();
    BeginVisitUserInfo();
    const int previous = UserDataNum;
    EndVisitUserInfo();
    {
        // Counted before the thread exists, so a WaitUserInfoLoads right after this call already
        // waits for it.
        std::lock_guard<std::mutex> lock(g_workersLock);
        ++g_workers;
    }
    try {
        std::thread([contacts = std::move(contacts), load]() mutable {
            LowerPriority();
            LoadUserInfo(std::move(contacts), load);
            // The lock is held through the notification, so a waiter cannot return before the
            // notify call is done.
            std::lock_guard<std::mutex> lock(g_workersLock);
            --g_workers;
            g_workersDone.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No worker will lower the count in this case; without taking it back here
        // WaitUserInfoLoads would wait for ever.
        TANSY_LOG(LOG_ERROR, "StartLoadUserInfo: the loader thread could not be started");
        std::lock_guard<std::mutex> lock(g_workersLock);
        --g_workers;
    }
    return previous;
}

void WaitUserInfoLoads()
{
    std::unique_lock<std::mutex> lock(g_workersLock);
    g_workersDone.wait(lock, [] { return g_workers == 0; });
}
