// The completion dispatcher: what a completion calls (or not) for registered, unregistered and
// table-less keys, the result convention and the record it hands over, the first registration of a key
// winning, a throwing result function, a throwing reader, and many registrations and completions at
// once (run it under ThreadSanitizer). Result functions are distinct template instances: a key is a
// function's address.
#include "inc/server/src/IUser.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerCallBackTable.h"
#include "support/ServerTestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char* const kDiskReply =
    "<?xml version='1.0' encoding='UTF-8'?><result resultCode=\"0\"><diskInfo>"
    "<freeDiskSize>700</freeDiskSize><diskSize>1024</diskSize></diskInfo></result>";

// What the last call of a result function saw.
struct tagSeen
{
    int calls = 0;
    int result = 0;
    tagGetDiskInfoRet record;
};

template <int N> tagSeen& Seen()
{
    static tagSeen seen;
    return seen;
}

template <int N> void DiskFunction(int result, const tagGetDiskInfoRet& record)
{
    tagSeen& seen = Seen<N>();
    ++seen.calls;
    seen.result = result;
    seen.record = record;
}

template <int N> void* Key()
{
    return reinterpret_cast<void*>(&DiskFunction<N>);
}

void Complete(void* key, int status, const std::string& body, void* user = nullptr)
{
    CServerCallBack::AsyncServerCallback(body, status, key, user, status == 0 ? "HTTP/1.1 200 OK\r\n" : "");
}

TEST(ServerCallBack, UnregisteredKeyOrKindWithoutEntryCallsNothing)
{
    Complete(Key<1>(), 0, kDiskReply);
    EXPECT_EQ(Seen<1>().calls, 0);

    CServerCallBack::AddCallback(Key<2>(), EN_SYNC_DOWNLOAD_SERVLET); // registered, but no table entry
    Complete(Key<2>(), 0, kDiskReply);
    EXPECT_EQ(Seen<2>().calls, 0);
}

TEST(ServerCallBack, DiskInfoCarriesUserPointerFunctionAndParsedSizes)
{
    int marker = 0;
    CServerCallBack::AddCallback(Key<3>(), EN_CALLBACK_GETDISKINFO);
    Complete(Key<3>(), 0, kDiskReply, &marker);
    const tagSeen& seen = Seen<3>();
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, 0);
    EXPECT_EQ(seen.record.pUser, &marker);
    EXPECT_EQ(reinterpret_cast<void*>(seen.record.lpFunction), Key<3>());
    EXPECT_EQ(seen.record.freeDiskSize, "700");
    EXPECT_EQ(seen.record.diskSize, "1024");

    // The key stays registered: the next completion is dispatched the same way.
    Complete(Key<3>(), 0, kDiskReply, nullptr);
    EXPECT_EQ(Seen<3>().calls, 2);
    EXPECT_EQ(Seen<3>().record.pUser, nullptr);
}

TEST(ServerCallBack, ResultConventionForTransportFailureAndBadReply)
{
    int marker = 0;
    CServerCallBack::AddCallback(Key<4>(), EN_CALLBACK_GETDISKINFO);
    struct tagCase
    {
        int status;
        std::string body;
        int expected;
    };
    const tagCase cases[] = {
        {-1, kDiskReply, -1},                                 // transport failed: no parse
        {-10, "12029", -10},                                  // network down
        {0, "not xml at all", -50},                           // no root
        {0, "<result resultCode=\"abc\"/>", -50},             // unreadable code is no success
        {0, "<result resultCode=\"204009424\"/>", 204009424}, // the server's code
        {0, "<result resultCode=\"0\"><other/></result>", 0}, // no diskInfo: sizes unchanged
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.body);
        const int before = Seen<4>().calls;
        Complete(Key<4>(), c.status, c.body, &marker);
        const tagSeen& seen = Seen<4>();
        ASSERT_EQ(seen.calls, before + 1);
        EXPECT_EQ(seen.result, c.expected);
        EXPECT_EQ(seen.record.pUser, &marker);
        EXPECT_EQ(reinterpret_cast<void*>(seen.record.lpFunction), Key<4>());
        EXPECT_TRUE(seen.record.freeDiskSize.empty() && seen.record.diskSize.empty());
    }
}

TEST(ServerCallBack, FirstRegistrationOfAKeyStays)
{
    CServerCallBack::AddCallback(Key<5>(), EN_CALLBACK_GETDISKINFO);
    CServerCallBack::AddCallback(Key<5>(), EN_CALLBACK_BRUME_USER_GETSVCSETTIN); // logged, ignored
    Complete(Key<5>(), 0, kDiskReply);
    ASSERT_EQ(Seen<5>().calls, 1);
    EXPECT_EQ(Seen<5>().record.diskSize, "1024"); // parsed as disk information
}

std::vector<int> g_throwingResults;

void ThrowingFunction(int result, const tagGetDiskInfoRet&)
{
    g_throwingResults.push_back(result);
    throw std::runtime_error("result function failed");
}

TEST(ServerCallBack, ThrowingResultFunctionIsCaughtAndTheKeyStaysUsable)
{
    void* const key = reinterpret_cast<void*>(&ThrowingFunction);
    CServerCallBack::AddCallback(key, EN_CALLBACK_GETDISKINFO);
    const size_t logged = servertest::SdkLogCount("result function failed");
    Complete(key, 0, kDiskReply);
    Complete(key, -1, "-1");
    EXPECT_EQ(g_throwingResults, (std::vector<int>{0, -1})) << "the second completion still reached it";
    EXPECT_EQ(servertest::SdkLogCount("result function failed"), logged + 2) << "each exception logged";
}

// A reader that throws (a library below a reader may): the result function is still called exactly
// once, with -50 and the record as far as it got; after a failed exchange the reader is not run at all.
int g_readerRuns = 0;

template <bool StdException> int ThrowingReader(const std::string&, tagGetDiskInfoRet& ret)
{
    ++g_readerRuns;
    ret.diskSize = "half read";
    if (StdException)
        throw std::runtime_error("reader failed");
    throw 7;
}

TEST(ServerCallBack, AThrowingReaderStillCompletesOnceWithAParseError)
{
    const tagDispatchEntry entries[] = {
        {9990, 9990, "std::exception",
         &DispatchCommon<tagGetDiskInfoRet, ThrowingReader<true>, DISPATCH_USER>, nullptr},
        {9991, 9991, "anything else",
         &DispatchCommon<tagGetDiskInfoRet, ThrowingReader<false>, DISPATCH_USER>, nullptr},
    };
    int marker = 0;
    const std::string body = kDiskReply;
    const std::string head;
    int expectedCalls = Seen<6>().calls;
    for (const tagDispatchEntry& entry : entries) {
        SCOPED_TRACE(entry.szName);
        g_readerRuns = 0;
        const std::string fault = std::string("Execption Error [") + entry.szName + "] in the reply's reader";
        const size_t logged = servertest::SdkLogCount(fault);
        entry.pfnHandle(tagCompletion{body, 0, Key<6>(), &marker, head, entry.iFirstKind}, entry);
        EXPECT_EQ(servertest::SdkLogCount(fault), logged + 1);
        ASSERT_EQ(Seen<6>().calls, ++expectedCalls);
        EXPECT_EQ(Seen<6>().result, -50);
        EXPECT_EQ(Seen<6>().record.pUser, &marker);
        EXPECT_EQ(Seen<6>().record.diskSize, "half read");

        entry.pfnHandle(tagCompletion{body, -10, Key<6>(), &marker, head, entry.iFirstKind}, entry);
        ASSERT_EQ(Seen<6>().calls, ++expectedCalls);
        EXPECT_EQ(Seen<6>().result, -10);
        EXPECT_EQ(g_readerRuns, 1);
    }
}

std::atomic<int> g_loginResult{1};

void LoginFunction(int result)
{
    g_loginResult = result;
}

TEST(ServerCallBack, LoginKindHandsTheTransportStatusOnWithoutParsing)
{
    void* const key = reinterpret_cast<void*>(&LoginFunction);
    CServerCallBack::AddCallback(key, EN_CALLBACK_LOGIN);
    Complete(key, -10, "12029");
    EXPECT_EQ(g_loginResult, -10);
}

// The kind's line for a null function shows that the completion reached the kind's row and went no
// further.
TEST(ServerCallBack, NullKeyIsAKeyButCallsNothing)
{
    const char* const nullFunction = "stRecordOprLogExRet.lpFunction == NULL";
    const size_t logged = servertest::SdkLogCount(nullFunction);
    CServerCallBack::AddCallback(nullptr, EN_ILOG_RECORDOPRLOGEX);
    Complete(nullptr, 0, "<result resultCode=\"0\"/>");
    EXPECT_EQ(servertest::SdkLogCount(nullFunction), logged + 1);
}

TEST(ServerCallBack, TableIsInKindOrderWithoutOverlaps)
{
    size_t count = 0;
    const tagDispatchEntry* entries = DispatchEntries(count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(entries[i].szName);
        EXPECT_LE(entries[i].iFirstKind, entries[i].iLastKind);
        EXPECT_NE(entries[i].pfnHandle, nullptr);
        if (i > 0) {
            EXPECT_LT(entries[i - 1].iLastKind, entries[i].iFirstKind);
        }
        EXPECT_EQ(FindDispatchEntry(entries[i].iFirstKind), &entries[i]);
    }
    EXPECT_EQ(FindDispatchEntry(7004), nullptr);
    EXPECT_EQ(FindDispatchEntry(0), nullptr);
}

// 1000 keys, each registered on one thread and completed on another while the other keys register
// and complete: every function is called exactly once, with its own record.
constexpr int kKeys = 1000;
constexpr int kBase = 1000; // template numbers of this test, apart from the ones above

std::array<std::atomic<int>, kKeys> g_counts;
std::array<std::atomic<void*>, kKeys> g_users;

template <int N> void ConcurrentFunction(int result, const tagGetDiskInfoRet& record)
{
    if (result == 0 && record.diskSize == "1024")
        g_users[N - kBase] = record.pUser;
    ++g_counts[N - kBase];
}

template <int... N> std::array<void*, sizeof...(N)> ConcurrentKeys(std::integer_sequence<int, N...>)
{
    return {reinterpret_cast<void*>(&ConcurrentFunction<kBase + N>)...};
}

TEST(ServerCallBack, ConcurrentRegistrationsAndCompletions)
{
    for (int i = 0; i < kKeys; ++i) {
        g_counts[i] = 0;
        g_users[i] = nullptr;
    }
    const std::array<void*, kKeys> keys = ConcurrentKeys(std::make_integer_sequence<int, kKeys>());
    std::array<std::atomic<bool>, kKeys> registered{};
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Registering threads take every key of their stripe; completing threads wait for a key's
    // registration (a flag, so no timing) and complete it.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < kKeys; i += kThreads) {
                CServerCallBack::AddCallback(keys[i], EN_CALLBACK_GETDISKINFO);
                registered[i] = true;
            }
        });
        threads.emplace_back([&, t] {
            for (int i = kKeys - 1 - t; i >= 0; i -= kThreads) {
                while (!registered[i])
                    std::this_thread::yield();
                Complete(keys[i], 0, kDiskReply, &g_users[i]);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kKeys; ++i) {
        ASSERT_EQ(g_counts[i], 1) << i;
        ASSERT_EQ(g_users[i], &g_users[i]) << i;
    }
}

} // namespace
