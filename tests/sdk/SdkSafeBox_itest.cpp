// The safe-box exports against the local cloud's app-password service: each call returns 0 at once and
// its callback brings the cloud's result and state from a thread of its own (password set, wrong and
// right sign-in with the failure count, status, sign-out). A thread that cannot be started makes the
// export fail with -1, and its job goes with it (the sanitizer build finds a job left behind); no
// callback ever comes for it. Passwords and the safe-box session id never reach a log.
#include "SdkCloud.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

namespace {

using servertest::CDelivery;

struct tagSafeBoxAnswer
{
    int result = -999;
    int state = -999;
    std::thread::id thread;
};

CDelivery<tagSafeBoxAnswer> g_answer;
void OnSafeBox(int result, int& state)
{
    g_answer.Put({result, state, std::this_thread::get_id()});
}

// While it lives, every thread the process starts fails to start, as when the system has no memory left
// for a stack: the default stack of a new thread is made larger than the address space.
class CThreadStartsFail
{
public:
    CThreadStartsFail()
    {
        EXPECT_EQ(pthread_getattr_default_np(&m_saved), 0);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        EXPECT_EQ(pthread_attr_setstacksize(&huge, size_t{1} << 62), 0);
        EXPECT_EQ(pthread_setattr_default_np(&huge), 0);
        pthread_attr_destroy(&huge);
    }
    ~CThreadStartsFail()
    {
        EXPECT_EQ(pthread_setattr_default_np(&m_saved), 0);
        pthread_attr_destroy(&m_saved);
    }
    CThreadStartsFail(const CThreadStartsFail&) = delete;
    CThreadStartsFail& operator=(const CThreadStartsFail&) = delete;

private:
    pthread_attr_t m_saved;
};

class SdkSafeBox : public sdktest::SdkCloudTest
{
protected:
    // The answer of a call that returned 0; it must come from another thread.
    tagSafeBoxAnswer Answer(int started)
    {
        EXPECT_EQ(started, 0);
        const auto answer = g_answer.Take();
        if (!answer) {
            ADD_FAILURE() << "no callback";
            return {};
        }
        EXPECT_NE(answer->thread, std::this_thread::get_id());
        return *answer;
    }

    static constexpr int kStatusOnly = 0xFFFF;

    void* Callback() const { return reinterpret_cast<void*>(&OnSafeBox); }
};

TEST_F(SdkSafeBox, EachCallCallsBackWithTheCloudsResult)
{
    const std::string password = "safe-box-password-1";
    const std::string wrong = "not-the-password-2";
    servertest::RememberSecret(password);
    servertest::RememberSecret(wrong);

    tagSafeBoxAnswer answer = Answer(GetSafeBoxPassword(Callback()));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.state, 0) << "no password set yet";
    answer = Answer(SetSafeBoxPassword(password.c_str(), Callback()));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.state, 0);
    answer = Answer(GetSafeBoxPassword(Callback()));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.state, 1);

    // A wrong password: status 1 with one failure counted in the upper half.
    answer = Answer(LoginSafeBox(wrong.c_str(), Callback()));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.state & kStatusOnly, 1);
    EXPECT_EQ(answer.state >> 16, 1);
    EXPECT_TRUE(CAas::GetAppSessionID().empty());

    answer = Answer(LoginSafeBox(password.c_str(), Callback()));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.state, 0);
    const std::string session = CAas::GetAppSessionID();
    ASSERT_EQ(session.size(), 32u);
    servertest::RememberSecret(session);
    answer = Answer(GetSafeBoxLoginStatus(Callback()));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.state, 1) << "the safe-box session is open";

    answer = Answer(LogoutSafeBox(Callback()));
    EXPECT_EQ(answer.result, 0);
    answer = Answer(GetSafeBoxLoginStatus(Callback()));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.state, 0);
    EXPECT_NE(servertest::SdkLogText().find("SafeBoxThreadProc"), std::string::npos);
    // Every log is searched for both passwords and the session id when the test ends.
}

TEST_F(SdkSafeBox, AThreadThatCannotStartIsAFailureAndLeavesNothingBehind)
{
    const std::string password = "safe-box-password-3";
    servertest::RememberSecret(password);
    const int delivered = g_answer.Count();
    {
        const CThreadStartsFail noThreads;
        EXPECT_EQ(LoginSafeBox(password.c_str(), Callback()), -1);
        EXPECT_EQ(LogoutSafeBox(Callback()), -1);
        EXPECT_EQ(SetSafeBoxPassword(password.c_str(), Callback()), -1);
        EXPECT_EQ(GetSafeBoxPassword(Callback()), -1);
        EXPECT_EQ(GetSafeBoxLoginStatus(Callback()), -1);
    }
    const std::string log = servertest::SdkLogText();
    EXPECT_NE(log.find("Execption Error [Kestrel_SDK::LoginSafeBox]"), std::string::npos);
    EXPECT_NE(log.find("Execption Error [Kestrel_SDK::GetSafeBoxLoginStatus]"), std::string::npos);

    // Threads start again: the next call answers, and it is the only answer since the failures.
    const tagSafeBoxAnswer answer = Answer(GetSafeBoxPassword(Callback()));
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.state, 0) << "the failed calls set no password";
    EXPECT_EQ(g_answer.Count(), delivered + 1);
}

TEST_F(SdkSafeBox, ANullCallbackStillRunsTheRequest)
{
    const std::string password = "safe-box-password-4";
    servertest::RememberSecret(password);
    ASSERT_EQ(SetSafeBoxPassword(password.c_str(), nullptr), 0);
    // The thread of the first call runs apart from the test's; the second call's answer shows the first
    // took effect once its own request reaches the cloud after it. Both are ordered by the cloud, not
    // here: ask until the password shows, with the delivery's deadline on every answer.
    tagSafeBoxAnswer answer;
    for (int round = 0; round < 100 && answer.state != 1; ++round) {
        answer = Answer(GetSafeBoxPassword(Callback()));
        ASSERT_EQ(answer.result, 0);
    }
    EXPECT_EQ(answer.state, 1);
}

} // namespace
