// The address book's contact table (UserInfoTable.h).
#include "app/UserInfoTable.h"

#include "app/AddrBookContacts.h"
#include "app/MatchListCtrl.h"
#include "app/UserInfoRow.h"

#include "skin/GuiCalls.h"

#include <cstring>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

// Keeps the contact rows behind one lock and replaces them as a whole. StartLoadUserInfo collects
// the contacts on the caller's thread, then a single joinable loader builds the rows and hands
// them to PublishUserInfo. Readers bracket their access with the visit functions, and a release
// through EndVisitUserInfo also sends the queued calls to the GUI thread. A second lock guards
// that queue, so a call can be queued while someone else holds the table.
tagUserInfo* UserData = nullptr;
int UserDataNum = 0;
const std::vector<QIcon>* hUserImageList = nullptr;

namespace {

std::mutex g_userInfoLock;
std::mutex g_waitersLock;
std::vector<std::function<void()>> g_waiters;

// The loader started last; joined before the next one starts, by a reset and at the program's end.
class CLoaderThread
{
public:
    ~CLoaderThread() { Join(); }
    void Start(std::vector<_tagContactInfo> contacts)
    {
        // Assigning to a std::thread that is still joinable would end the program. The wait also
        // makes loads publish in the order they were started.
        Join();
        m_thread = std::thread([contacts = std::move(contacts)] {
            // Below normal: the rows are for typing ahead, the window's own work goes first.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
            PublishUserInfo(addrbook::BuildUserInfoRows(contacts), static_cast<int>(contacts.size()));
        });
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// Started and joined on the GUI thread only.
CLoaderThread g_loader;

} // namespace

int TryVisitUserInfo()
{
    return g_userInfoLock.try_lock() ? 1 : 0;
}

void BeginVisitUserInfo()
{
    g_userInfoLock.lock();
}

void EndVisitUserInfo()
{
    g_userInfoLock.unlock();
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard<std::mutex> lock(g_waitersLock);
        // The queue is emptied under its lock and posted after both locks are free. A call is
        // posted once; a retry that fails has to queue itself again.
        waiters.swap(g_waiters);
    }
    for (auto& call : waiters)
        CGuiCalls::Post(std::move(call));
}

void CallWhenUserInfoFree(std::function<void()> call)
{
    std::lock_guard<std::mutex> lock(g_waitersLock);
    g_waiters.push_back(std::move(call));
}

void PublishUserInfo(tagUserInfo* rows, int count)
{
    BeginVisitUserInfo();
    tagUserInfo* const old = UserData;
    const int oldCount = UserDataNum;
    UserData = rows;
    // A null array forces the count to 0, so loops over the table stay off it.
    UserDataNum = rows ? count : 0;
    // Freed before the release, while no reader that keeps to the lock can still be on the old
    // rows.
    addrbook::FreeUserInfoRows(old, oldCount);
    EndVisitUserInfo();
}

void ResetUserInfoTable()
{
    // Joined without holding the table's lock: the loader needs it to publish, and waiting with it
    // held would deadlock.
    g_loader.Join();
    PublishUserInfo(nullptr, 0);
    hUserImageList = nullptr;
    MatchListCtrlWindowHead = nullptr;
}

int StartLoadUserInfo(const std::vector<std::unique_ptr<tagAddrGroup>>& groups)
{
    BeginVisitUserInfo();
    const int before = UserDataNum;
    // Released before Start, whose join may wait for a loader that is itself waiting for this
    // lock.
    EndVisitUserInfo();
    g_loader.Start(addrbook::CollectContacts(groups));
    return before;
}

void WaitUserInfoLoader()
{
    g_loader.Join();
}

int UpdateUserInfoHeadIndex(_tagContactInfo* contact)
{
    BeginVisitUserInfo();
    if (contact && UserData) {
        for (int i = 0; i < UserDataNum; ++i) {
            if (contact->strPhone == UserData[i].szNumber) {
                UserData[i].nHeadIndex = contact->nHeadIndex;
                break;
            }
        }
    }
    EndVisitUserInfo();
    return 1;
}
