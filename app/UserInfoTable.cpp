// The address book's contact table (UserInfoTable.h).
#include "app/UserInfoTable.h"

#include "skin/GuiCalls.h"

#include <mutex>

tagUserInfo* UserData = nullptr;
int UserDataNum = 0;
const std::vector<QIcon>* hUserImageList = nullptr;

namespace {

std::mutex g_userInfoLock;
std::mutex g_waitersLock;
std::vector<std::function<void()>> g_waiters;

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
