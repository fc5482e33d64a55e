// Every kind of the completion dispatch table, driven through CServerCallBack::AsyncServerCallback as the
// transport calls it. Per kind: the reply is read into the kind's own record (a field only that record
// and its parser know is checked), the user pointer and the function come back in pUser and lpFunction
// exactly where the kind carries them (elsewhere they stay null), a failed exchange (status -1) reaches
// the function without any parsing, and a null function calls nothing. The special kinds (result only,
// lists, the raw request, the session login's range, adverts) have cases of their own. A kind added to
// the table without a case here fails the coverage check. Result functions are distinct template
// instances: a key is a function's address, and a key keeps its first kind.
#include "support/ServerTestEnv.h"

#include "inc/CalDav/CalDav.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IAdressOP.h"
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/IEvent.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/IMarket.h"
#include "inc/server/src/IMsg.h"
#include "inc/server/src/IOutLink.h"
#include "inc/server/src/IPublic.h"
#include "inc/server/src/IShare.h"
#include "inc/server/src/IUploadAndDownload.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/Notify.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerCallBackTable.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Bits of a row's shape, tested one by one in ExpectHead. USER | FUNCTION stands for a record that
// gets both, 0 for one in which both stay null.
enum : unsigned
{
    USER = 1,     // the record's pUser receives the request's user pointer
    FUNCTION = 2, // the record's lpFunction receives the key
};

// What the last call of one result function saw.
template <class Record> struct tagSeen
{
    // Counts over the whole process and is never reset. The checks expect 1 after their first
    // completion, so the check of a case can run only once per process.
    int calls = 0;
    int result = 0;
    // A copy of the last record, replaced as a whole by each call, so a field left over from an
    // earlier completion cannot satisfy a later check.
    Record record{};
};

// One static object for each pair of Record and N. N keeps kinds apart that share a record type:
// tagLoginServerRet serves two kinds, and without N they would count into the same object.
template <class Record, int N> tagSeen<Record>& Seen()
{
    static tagSeen<Record> seen;
    return seen;
}

// Its address is also the key under which a kind is registered, so each kind needs an instance of
// its own. The record is copied because the reference need not stay valid after the return.
template <class Record, int N> void Capture(int result, const Record& record)
{
    tagSeen<Record>& seen = Seen<Record, N>();
    ++seen.calls;
    seen.result = result;
    seen.record = record;
}

// For kinds whose function type takes the record by non-const reference. It forwards to Capture
// with the same arguments, so the result ends up in the same Seen object and the checks need not
// know which of the two was called.
template <class Record, int N> void CaptureModifiable(int result, Record& record)
{
    Capture<Record, N>(result, record);
}

// Plays the transport's part in one completion. Only an exchange with status 0 has a status line
// and headers, so for any other status the head is passed empty, whatever the caller gave. The
// checks read their counters right after this returns, without waiting, so they rely on the
// function being called before the return.
void Complete(void* key, int status, const std::string& body, void* user,
              const std::string& head = "HTTP/1.1 200 OK\r\n")
{
    CServerCallBack::AsyncServerCallback(body, status, key, user, status == 0 ? head : std::string());
}

// Wraps a payload as a successful reply: Ok("<int>7</int>") gives a result element with resultCode
// 0 around the int element. Rows that expect another code write the element out themselves.
std::string Ok(const std::string& payload)
{
    return "<?xml version='1.0' encoding='UTF-8'?><result resultCode=\"0\">" + payload + "</result>";
}

// For kinds whose rows look at no field of the reply: a code other than 0 shows that the reply was
// read at all. Most of these rows expect 204009999 as the result, but EN_CALLBACK_SETMSGCMT and
// EN_CALLBACK_MVMSG turn it into -1 and EN_CALLBACK_SETRPT into -50.
const std::string kRefused = "<result resultCode=\"204009999\"/>";

// A multistatus with one response, as the calendar's reports and discovery read it.
const std::string kCalendarCollection =
    "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/c/</D:href><D:propstat><D:prop/>"
    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response><D:sync-token>T</D:sync-token>"
    "</D:multistatus>";

// pUser and lpFunction as the kind's shape says: set where it carries them, null elsewhere.
template <class Record> void ExpectHead(const Record& record, unsigned shape, void* key, void* user)
{
    // The requires expression lets one template serve records with and without the member, since
    // the branch not taken is not compiled. For a record without pUser the row must not claim
    // USER, or the else branch fails. A plain vector, as EN_UPLOAD_GET_TASK_INFO has it, takes
    // both else branches.
    if constexpr (requires { record.pUser; }) {
        EXPECT_EQ(record.pUser, (shape & USER) ? user : nullptr) << "pUser";
    } else {
        EXPECT_EQ(shape & USER, 0u) << "the record has no pUser";
    }
    if constexpr (requires { record.lpFunction; }) {
        // The member has a function type that differs from record to record, so it is compared as
        // a plain address with the key that was registered.
        EXPECT_EQ(reinterpret_cast<void*>(record.lpFunction), (shape & FUNCTION) ? key : nullptr)
            << "lpFunction";
    } else {
        EXPECT_EQ(shape & FUNCTION, 0u) << "the record has no lpFunction";
    }
}

// One kind of the table, with the name and the null-function line its row must carry.
struct tagKindCase
{
    int kind;
    const char* name;
    // Null when the row of the table has no text for a null function; the tests then expect a null
    // szNullFunctionLog too.
    const char* nullLog;
    // Registers the function and feeds it completions. It is only stored when the case is built,
    // so the tests that need just kind and name can build all cases without touching the registry
    // or the counters.
    std::function<void()> check;
};

// A kind of the common procedure: its reply read into the kind's record, then a failed exchange.
template <class Record, int N, bool Modifiable = false>
tagKindCase Row(EN_CALLBACK kind, const char* name, unsigned shape, std::string reply, int expected,
                std::function<bool(const Record&)> read, const char* nullLog = nullptr)
{
    // Everything is captured by value, because the check runs long after Row has returned and its
    // parameters are gone. Being a lambda without a result, it may also use ASSERT.
    return {kind, name, nullLog, [=] {
                // The cast to void* drops the function's type, so the compiler cannot tell whether
                // Modifiable fits the kind. The row has to choose the form with which the table
                // calls that kind's function.
                void* key = Modifiable ? reinterpret_cast<void*>(&CaptureModifiable<Record, N>)
                                       : reinterpret_cast<void*>(&Capture<Record, N>);
                CServerCallBack::AddCallback(key, kind);
                // Only its address matters: a unique value that can be recognised when it comes
                // back as pUser.
                int marker = 0;
                // A reference to the static object, so it shows the state after each of the two
                // completions without being fetched again.
                const tagSeen<Record>& seen = Seen<Record, N>();

                Complete(key, 0, reply, &marker);
                // Asserted first, since without a call the record would hold mere defaults and the
                // later checks would say nothing about the parser.
                ASSERT_EQ(seen.calls, 1);
                EXPECT_EQ(seen.result, expected);
                // Empty for rows that pass nullptr; for those the result code alone shows that the
                // reply was read.
                if (read) {
                    EXPECT_TRUE(read(seen.record)) << "the reply is not in the record";
                }
                ExpectHead(seen.record, shape, key, &marker);

                // The same reply after a failed exchange: the status alone, nothing read.
                Complete(key, -1, reply, &marker);
                // The reply is deliberately the good one again: if the handler parsed it in spite
                // of the status, read would find its value. This asks something of each row: its
                // read must be false for an untouched record. A test such as onlineMsgFlg == 1
                // works, a comparison with a field's default would fail here.
                ASSERT_EQ(seen.calls, 2);
                EXPECT_EQ(seen.result, -1);
                if (read) {
                    EXPECT_FALSE(read(seen.record)) << "parsed although the exchange failed";
                }
                // The user pointer and the function are carried after a failure as well, in the
                // same shape as after a success.
                ExpectHead(seen.record, shape, key, &marker);
            }};
}

// The line number becomes N, which gives each row its own function and thus its own key. Two rows
// with the same record type must therefore not start on one line. The remaining arguments are
// variadic because the lambdas and braces in them may hold commas that the preprocessor would take
// for separators.
#define ROW(Record, ...) Row<Record, __LINE__>(__VA_ARGS__)
// The same for kinds whose function takes a non-const reference; only the third template argument
// differs.
#define ROW_MODIFIABLE(Record, ...) Row<Record, __LINE__, true>(__VA_ARGS__)

// Kinds whose function takes the result alone.
template <int N> int g_onlyCalls = 0;
// A variable template: each N has its own result, as each has its own function.
template <int N> int g_onlyResult = 0;
// The simplest function type of the table. With neither a record nor a user pointer to look at,
// the counter is the only proof that the call took place.
template <int N> void ResultOnly(int result)
{
    ++g_onlyCalls<N>;
    g_onlyResult<N> = result;
}

template <int N>
tagKindCase ResultOnlyRow(EN_CALLBACK kind, const char* name, std::string reply, int expected)
{
    // The user value is null because this function type could not hand it back. The failed
    // exchange uses -10 and repeats the reply, so the result shows that the transport's status
    // passes through unchanged and the code in the body is ignored.
    return {kind, name, nullptr, [=] {
                void* key = reinterpret_cast<void*>(&ResultOnly<N>);
                CServerCallBack::AddCallback(key, kind);
                Complete(key, 0, reply, nullptr);
                ASSERT_EQ(g_onlyCalls<N>, 1);
                EXPECT_EQ(g_onlyResult<N>, expected);
                Complete(key, -10, reply, nullptr);
                ASSERT_EQ(g_onlyCalls<N>, 2);
                EXPECT_EQ(g_onlyResult<N>, -10);
            }};
}

// 2: the credential sign-in reads the HTTP status from the raw status text before anything else.
tagKindCase ThirdLoginRow()
{
    // Here N is the kind's number, not a source line; Capture and Seen must be given the same one,
    // or the check would look at an object that is never filled.
    return {EN_CALLBACK_THIRD_LOGIN, "EN_CALLBACK_THIRD_LOGIN", nullptr, [] {
                void* key = reinterpret_cast<void*>(&Capture<ThirdPartyAasLoginRsp, 2>);
                CServerCallBack::AddCallback(key, EN_CALLBACK_THIRD_LOGIN);
                int marker = 0;
                const auto& seen = Seen<ThirdPartyAasLoginRsp, 2>();
                // The transport reports success and the body is well-formed XML, so the 403 can
                // only come from the status line in the head.
                Complete(key, 0, "<root/>", &marker, "HTTP/1.1 403 Forbidden\r\n");
                ASSERT_EQ(seen.calls, 1);
                EXPECT_EQ(seen.result, 403);
                EXPECT_EQ(seen.record.pUser, &marker);
                // The body of a failed exchange is not XML and the head is empty. The result must
                // be the plain -1, and the user pointer must still arrive.
                Complete(key, -1, "12029", &marker);
                ASSERT_EQ(seen.calls, 2);
                EXPECT_EQ(seen.result, -1);
                EXPECT_EQ(seen.record.pUser, &marker);
            }};
}

// 2007: a list of versions, the user pointer as the third argument.
int g_versionCalls = 0;
int g_versionResult = 0;
size_t g_versionCount = 0;
void* g_versionUser = nullptr;
// The list is passed by reference and only its length is kept, which is enough to tell a parsed
// reply (1) from an unparsed one (0).
void Versions(int result, std::vector<tagGetContentInfoRet>& list, void* user)
{
    ++g_versionCalls;
    g_versionResult = result;
    g_versionCount = list.size();
    g_versionUser = user;
}

tagKindCase VersionsRow()
{
    // This kind has no record that could hold pUser, so the user pointer is followed through the
    // third argument, after the success and after the failure.
    return {EN_CONTENT_GET_FILE_VERSION_INFO, "EN_CONTENT_GET_FILE_VERSION_INFO", nullptr, [] {
                void* key = reinterpret_cast<void*>(&Versions);
                CServerCallBack::AddCallback(key, EN_CONTENT_GET_FILE_VERSION_INFO);
                int marker = 0;
                const std::string reply =
                    Ok("<getFileVerInfoRes><fileVerInfoList><contentInfo><fileVersion>2</fileVersion>"
                       "</contentInfo></fileVerInfoList></getFileVerInfoRes>");
                Complete(key, 0, reply, &marker);
                ASSERT_EQ(g_versionCalls, 1);
                EXPECT_EQ(g_versionResult, 0);
                EXPECT_EQ(g_versionCount, 1u);
                EXPECT_EQ(g_versionUser, &marker);
                // The reply with one version is passed again, so a count of 0 proves that the
                // function got an empty list and not the parsed one.
                Complete(key, -1, reply, &marker);
                ASSERT_EQ(g_versionCalls, 2);
                EXPECT_EQ(g_versionResult, -1);
                EXPECT_EQ(g_versionCount, 0u);
                EXPECT_EQ(g_versionUser, &marker);
            }};
}

// 3002: the function takes a reference to the result.
int g_deleteCalls = 0;
int g_deleteResult = 0;
// A function type of its own: a reference to int instead of a value. It must be registered for the
// kind that calls it this way, as the cast to void* hides the difference.
void Deleted(int& result)
{
    ++g_deleteCalls;
    g_deleteResult = result;
}

tagKindCase DeleteTaskRow()
{
    return {EN_UPLOAD_DELETE_TASK, "EN_UPLOAD_DELETE_TASK", nullptr, [] {
                void* key = reinterpret_cast<void*>(&Deleted);
                CServerCallBack::AddCallback(key, EN_UPLOAD_DELETE_TASK);
                // The code 7 of the reply becomes the result. With -1 below, the same reply must
                // not be read, so the result changes to -1.
                Complete(key, 0, "<result resultCode=\"7\"/>", nullptr);
                ASSERT_EQ(g_deleteCalls, 1);
                EXPECT_EQ(g_deleteResult, 7);
                Complete(key, -1, "<result resultCode=\"7\"/>", nullptr);
                ASSERT_EQ(g_deleteCalls, 2);
                EXPECT_EQ(g_deleteResult, -1);
            }};
}

// 7003: the raw reply, exactly as received, with the transport status; also after a failure.
int g_rawCalls = 0;
int g_rawStatus = 0;
std::string g_rawBody;
// The status comes first, then the body as a string with its own length, so zero bytes inside it
// survive the copy.
void RawReply(int status, const std::string& body)
{
    ++g_rawCalls;
    g_rawStatus = status;
    g_rawBody = body;
}

tagKindCase RawRequestRow()
{
    return {EN_ASYNCCLIENTHTTPSERVER, "EN_ASYNCCLIENTHTTPSERVER",
            "EN_ASYNCCLIENTHTTPSERVER.lpFunction == NULL", [] {
                void* key = reinterpret_cast<void*>(&RawReply);
                CServerCallBack::AddCallback(key, EN_ASYNCCLIENTHTTPSERVER);
                // Not XML, not text: bytes the caller's own request may bring back.
                const std::string body = std::string("{\"名\":\"x\"}") + '\0' + "<result resultCode=\"0\"/>";
                // The comparison covers the full length. A copy that stopped at the zero byte
                // would lose the result element behind it, and a handler that looked for a result
                // code would have found one there.
                Complete(key, 0, body, nullptr);
                ASSERT_EQ(g_rawCalls, 1);
                EXPECT_EQ(g_rawStatus, 0);
                EXPECT_EQ(g_rawBody, body);
                // Here the body of the failed exchange reaches the function too, whereas the kinds
                // with a record hand over an unparsed one.
                Complete(key, -1, "12029", nullptr);
                ASSERT_EQ(g_rawCalls, 2);
                EXPECT_EQ(g_rawStatus, -1);
                EXPECT_EQ(g_rawBody, "12029");
            }};
}

// 9505: the user value is the advert context that the request allocated, never a caller's pointer; a
// completion without one (no request made it) reads the reply into a record without user pointer. The
// context itself is covered by the failed request below.
tagKindCase AdvertRow()
{
    // The user value is null in both completions because this kind takes it for a request's
    // context; the address of a local marker, as the other cases pass it, would be read as one.
    return {EN_MARKET_GETADVERTA, "EN_MARKET_GETADVERTA", nullptr, [] {
                void* key = reinterpret_cast<void*>(&Capture<tagAdvertRet, 9505>);
                CServerCallBack::AddCallback(key, EN_MARKET_GETADVERTA);
                const auto& seen = Seen<tagAdvertRet, 9505>();
                Complete(key, 0, "<result><resultCode>1</resultCode><desc>none</desc><advertInfos/></result>",
                         nullptr);
                ASSERT_EQ(seen.calls, 1);
                EXPECT_EQ(seen.result, 0); // the adverts are read; the code is in the record
                EXPECT_EQ(seen.record.resultCode, "1");
                EXPECT_EQ(seen.record.desc, "none");
                EXPECT_EQ(seen.record.pUser, nullptr);
                // The description was "none" after the first completion; that it is empty now
                // shows that a failure delivers a fresh record.
                Complete(key, -1, "12029", nullptr);
                ASSERT_EQ(seen.calls, 2);
                EXPECT_EQ(seen.result, -1);
                EXPECT_TRUE(seen.record.desc.empty());
            }};
}

// 9301: the calendar twins read the raw head of the reply: its headers, and a status outside 2xx as the
// result.
tagKindCase CalDavOptionsRow()
{
    return {EN_CALDAV_DETECT_OPTIONS_AND_DAV, "EN_CALDAV_DETECT_OPTIONS_AND_DAV", nullptr, [] {
                void* key = reinterpret_cast<void*>(&Capture<tagDetectOptionsAndDAVRet, 9301>);
                CServerCallBack::AddCallback(key, EN_CALDAV_DETECT_OPTIONS_AND_DAV);
                int marker = 0;
                const auto& seen = Seen<tagDetectOptionsAndDAVRet, 9301>();
                // The body is empty, so both values must come from the head. The blanks after the
                // commas are dropped: "GET, PUT" arrives as "GET,PUT" and "1, 3" as "1,3".
                Complete(key, 0, "", &marker, "HTTP/1.1 200 OK\r\nAllow: GET, PUT\r\nDAV: 1, 3\r\n");
                ASSERT_EQ(seen.calls, 1);
                EXPECT_EQ(seen.result, 0);
                EXPECT_EQ(seen.record.strAllow, "GET,PUT");
                EXPECT_EQ(seen.record.strDAV, "1,3");
                EXPECT_EQ(seen.record.pUser, &marker);
                // For the transport this is a success (status 0), but the status line says 412,
                // which becomes the result. The Allow header is present and must still not be
                // taken over.
                Complete(key, 0, "", &marker, "HTTP/1.1 412 Precondition Failed\r\nAllow: GET\r\n");
                ASSERT_EQ(seen.calls, 2);
                EXPECT_EQ(seen.result, 412);
                EXPECT_TRUE(seen.record.strAllow.empty());
                // Complete passes an empty head here, so there is no HTTP status to read and the
                // transport's -10 remains the result.
                Complete(key, -10, "12029", &marker);
                ASSERT_EQ(seen.calls, 3);
                EXPECT_EQ(seen.result, -10);
                EXPECT_EQ(seen.record.pUser, &marker);
            }};
}

// 6000..6011: the session login's own records; every one gets the status of a failed exchange.
template <class Record, int N>
tagKindCase LoginRow(EN_CALLBACK kind, bool carriesUser, std::string reply = {}, int expected = 0,
                     std::function<bool(const Record&)> read = {})
{
    // The name is empty because the table gives these rows none; the name check compares with "".
    return {kind, "", nullptr, [=] {
                void* key = reinterpret_cast<void*>(&Capture<Record, N>);
                CServerCallBack::AddCallback(key, kind);
                int marker = 0;
                const tagSeen<Record>& seen = Seen<Record, N>();
                // Unlike in Row the failed exchange comes first, since it applies to all of these
                // kinds, while a successful one is tried only where the case supplies a read. The
                // counts of 1 and 2 below follow this order.
                Complete(key, -10, "12029", &marker);
                ASSERT_EQ(seen.calls, 1);
                EXPECT_EQ(seen.result, -10);
                // The flag belongs to the kind, not to the record type: tagLoginServerRet has to
                // bring the user back for EN_LOGIN_LOGINSERVER and is passed with false for
                // EN_LOGIN_KEEPACTIVE.
                ExpectHead(seen.record, carriesUser ? unsigned{USER} : 0u, key, &marker);
                // Only the EN_LOGIN_SMSVERIFYCODE case gets here. Its reply is empty, and the
                // expected result 0 with the text "Success." shows that this kind does not need
                // XML to succeed.
                if (read) {
                    Complete(key, 0, reply, &marker);
                    ASSERT_EQ(seen.calls, 2);
                    EXPECT_EQ(seen.result, expected);
                    EXPECT_TRUE(read(seen.record));
                }
            }};
}

// Takes N from the line number as ROW does, with the same condition of one row per line.
#define LOGIN_ROW(Record, ...) LoginRow<Record, __LINE__>(__VA_ARGS__)

// Builds the list anew for each test. The functions and their counters are static per template
// instance, so they are the same ones in each list; building it twice does not start the counters
// again.
std::vector<tagKindCase> AllKinds()
{
    // One reply for two kinds that read it differently: EN_CONTENT_GET_FILE_BY_TYPE has nodeCount
    // as the number 5, EN_CONTENT_GET_FILE_BY_SUFFIX as the text "5".
    const std::string page =
        Ok("<getDiskResult length=\"1\"><nodeCount>5</nodeCount><contentList><contentInfo>"
           "<contentID>F2</contentID></contentInfo></contentList></getDiskResult>");
    return {
        ResultOnlyRow<1>(EN_CALLBACK_LOGIN, "EN_CALLBACK_LOGIN", "<root><return>7</return></root>", 7),
        ThirdLoginRow(),
        ROW(ThirdPartyAasLogoutRsp, EN_CALLBACK_THIRD_LOGOUT, "EN_CALLBACK_THIRD_LOGOUT", 0,
            "<root><return>0</return><desc>bye</desc></root>", 0,
            [](const ThirdPartyAasLogoutRsp& r) { return r.strDesc == "bye"; }),
        ROW_MODIFIABLE(
            tagAuthTokenRefreshRet, EN_CALLBACK_AUTH_TOKEN_REFRESH, "EN_CALLBACK_AUTH_TOKEN_REFRESH", 0,
            "<root><return>0</return><token>T2</token><expiretime>60</expiretime></root>", 0,
            [](const tagAuthTokenRefreshRet& r) { return r.strToken == "T2" && r.iExpireTime == 60; }),
        ROW(tagGetVerifyCodeRet, EN_CALLBACK_GETAASVERIFYCODE, "EN_CALLBACK_GETAASVERIFYCODE", USER,
            "code sent", 0, [](const tagGetVerifyCodeRet& r) { return r.strReturn == "code sent"; }),
        ROW(tagCheckVersionRet, EN_CALLBACK_CHECKCLIENTVERSION, "EN_CALLBACK_CHECKCLIENTVERSION", USER,
            "<root><return>3</return></root>", 3,
            [](const tagCheckVersionRet& r) { return r.strReturn == "3"; }),
        ROW(tagThirPassScripRet, EN_CALLBACK_PASSSCRIP, "EN_CALLBACK_PASSSCRIP", USER,
            "<root><return>0</return><tmpTicket>TT</tmpTicket></root>", 0,
            [](const tagThirPassScripRet& r) { return r.strTmpTicket == "TT"; }),
        ROW(tagGetSecretKeyRet, EN_CALLBACK_SECRETKEY, "EN_CALLBACK_SECRETKEY", USER,
            "<root><return>5</return><desc>no cert</desc></root>", 5,
            [](const tagGetSecretKeyRet& r) { return r.strDesc == "no cert"; }),
        ROW(tagNewEventRes, EN_CALLBACK_NEWEVENT, "EN_CALLBACK_NEWEVENT", USER,
            Ok("<newEventRes><eventID>E1</eventID></newEventRes>"), 0,
            [](const tagNewEventRes& r) { return r.eventID == "E1"; }),
        ROW(tagEventRes, EN_CALLBACK_GETEVENT, "EN_CALLBACK_GETEVENT", USER,
            Ok("<getEventsRes><count>7</count></getEventsRes>"), 0,
            [](const tagEventRes& r) { return r.count == 7; }),
        ROW(tagundoEventRsp, EN_CALLBACK_UNDOEVENT, "EN_CALLBACK_UNDOEVENT", USER, kRefused, 204009999,
            nullptr),
        ROW(tagGetSvcSettingRes, EN_CALLBACK_BRUME_USER_GETSVCSETTIN, "EN_CALLBACK_BRUME_USER_GETSVCSETTIN",
            USER, Ok("<getSvcSettingRes><loginNotify>1</loginNotify></getSvcSettingRes>"), 0,
            [](const tagGetSvcSettingRes& r) { return r.loginNotify == "1"; }),
        ROW(tagSetSvcSettingRes, EN_CALLBACK_BRUME_USER_SETSVCSETTIN, "EN_CALLBACK_BRUME_USER_SETSVCSETTIN",
            USER, "<result resultCode=\"0\" desc=\"saved\"/>", 0,
            [](const tagSetSvcSettingRes& r) { return r.strHeadText == "saved"; }),
        ROW(tagGetDiskInfoRet, EN_CALLBACK_GETDISKINFO, "EN_CALLBACK_GETDISKINFO", USER | FUNCTION,
            Ok("<diskInfo><freeDiskSize>700</freeDiskSize><diskSize>1024</diskSize></diskInfo>"), 0,
            [](const tagGetDiskInfoRet& r) { return r.diskSize == "1024"; }),
        ROW(tagAddMsgRet, EN_CALLBACK_ADDUNIMSG, "EN_CALLBACK_ADDUNIMSG", FUNCTION,
            Ok("<addMsgRt><msgID>M9</msgID></addMsgRt>"), 0,
            [](const tagAddMsgRet& r) { return r.msgID == "M9"; }),
        ROW(tagGetUniMsgRet, EN_CALLBACK_GETUNIMSG, "EN_CALLBACK_GETUNIMSG", FUNCTION,
            Ok("<uniMsgSet><count>4</count></uniMsgSet>"), 0,
            [](const tagGetUniMsgRet& r) { return r.count == "4"; }),
        ROW(tagGetUniMsgByIDRet, EN_CALLBACK_GETUNIMSGBYID, "EN_CALLBACK_GETUNIMSGBYID", USER | FUNCTION,
            Ok("<uniMsgDtlWithAtt><uniMsgDtl><uniMsg><ttl>hi</ttl></uniMsg></uniMsgDtl></uniMsgDtlWithAtt>"),
            0, [](const tagGetUniMsgByIDRet& r) { return r.uniMsg.ttl == "hi"; }),
        ROW(tagDelCatalogMsgRet, EN_CALLBACK_DELCATALOGMSG, "EN_CALLBACK_DELCATALOGMSG", FUNCTION, kRefused,
            204009999, nullptr),
        ROW(tagSetMsgStatusRet, EN_CALLBACK_SETMSGSTATUS, "EN_CALLBACK_SETMSGSTATUS", FUNCTION, kRefused,
            204009999, nullptr),
        ROW(tagGetUnreadMsgSumRet, EN_CALLBACK_GETUNREADMSGSUM, "EN_CALLBACK_GETUNREADMSGSUM", FUNCTION,
            Ok("<int>7</int>"), 0, [](const tagGetUnreadMsgSumRet& r) { return r.msgSum == "7"; }),
        ROW(tagSetMsgCmtRet, EN_CALLBACK_SETMSGCMT, "EN_CALLBACK_SETMSGCMT", FUNCTION, kRefused, -1, nullptr),
        ROW(tagGetOnlineMsgFlgRet, EN_CALLBACK_GETONLINEMSGFLG, "EN_CALLBACK_GETONLINEMSGFLG", FUNCTION,
            Ok("<int>1</int>"), 0, [](const tagGetOnlineMsgFlgRet& r) { return r.onlineMsgFlg == 1; }),
        ROW(
            tagGetMsgContactsRet, EN_CALLBACK_GETMSGCONTACTS, "EN_CALLBACK_GETMSGCONTACTS", FUNCTION,
            Ok("<array><msgContact><MSISDN>1</MSISDN></msgContact></array>"), 0,
            [](const tagGetMsgContactsRet& r) { return r.array.size() == 1; }, "lpCallback==NULL"),
        ROW(tagSetRptRet, EN_CALLBACK_SETRPT, "EN_CALLBACK_SETRPT", FUNCTION, kRefused, -50, nullptr),
        ROW(tagMvMsgRet, EN_CALLBACK_MVMSG, "EN_CALLBACK_MVMSG", FUNCTION, kRefused, -1, nullptr),
        ROW(
            tagMgtMessageInfoRet, EN_MSG_MGTMESSAGEINFO, "EN_MSG_MGTMESSAGEINFO", 0,
            "<result resultCode=\"9\"><desc>not allowed</desc></result>", 9,
            [](const tagMgtMessageInfoRet& r) { return r.desc == "not allowed"; }, "lpCallback==NULL"),
        ROW(tagGetContentInfoRet, EN_CONTENT_GET_FILE_INFO, "EN_CONTENT_GET_FILE_INFO", 0,
            Ok("<contentInfo><contentID>F1</contentID></contentInfo>"), 0,
            [](const tagGetContentInfoRet& r) { return r.contentInfo.contentID == "F1"; }),
        ROW(tagUpdateContentInfoRet, EN_CONTENT_UPDATE_FILE_INFO, "EN_CONTENT_UPDATE_FILE_INFO", USER,
            Ok("<updateContentInfoRes><fileEtag>77</fileEtag></updateContentInfoRes>"), 0,
            [](const tagUpdateContentInfoRet& r) { return r.fileEtag == "77"; }),
        ROW(tagGetContentInfosByTypeRet, EN_CONTENT_GET_FILE_BY_TYPE, "EN_CONTENT_GET_FILE_BY_TYPE", 0, page,
            0,
            [](const tagGetContentInfosByTypeRet& r) {
                // The count of 5 and the single entry differ on purpose: nodeCount is the server's
                // figure and is not derived from the length of the list.
                return r.nodeCount == 5 && r.contentList.size() == 1;
            }),
        ROW(tagGetAllContentInfosBySuffixRet, EN_CONTENT_GET_FILE_BY_SUFFIX, "EN_CONTENT_GET_FILE_BY_SUFFIX",
            0, page, 0, [](const tagGetAllContentInfosBySuffixRet& r) { return r.nodeCount == "5"; }),
        ROW(tagGetMutiCtnThbnlURLsRet, EN_CONTENT_GET_THUMBNAIL, "EN_CONTENT_GET_THUMBNAIL", 0,
            Ok("<array><thbnlURL><contentID>F1</contentID></thbnlURL></array>"), 0,
            [](const tagGetMutiCtnThbnlURLsRet& r) { return r.thbnlURL.size() == 1; }),
        ROW(tagGetCntNumGroupBySuffixRet, EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX,
            "EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX", FUNCTION, Ok("<String>jpg:3</String>"), 0,
            [](const tagGetCntNumGroupBySuffixRet& r) { return r.String == "jpg:3"; }),
        ROW(tagUpdateMultiContentInfoRet, EN_CONTENT_UPDATE_MULTI_FILE_INFO,
            "EN_CONTENT_UPDATE_MULTI_FILE_INFO", 0,
            Ok("<updateMultiContentInfoRes><liteContentInfoList><liteContentInfo><contentID>F3</contentID>"
               "</liteContentInfo></liteContentInfoList></updateMultiContentInfoRes>"),
            0, [](const tagUpdateMultiContentInfoRet& r) { return r.liteContentInfoList.size() == 1; }),
        VersionsRow(),
        ROW(tagMgtFileVersionRet, EN_CONTENT_MGT_FILE_VERSION_INFO, "EN_CONTENT_MGT_FILE_VERSION_INFO", USER,
            kRefused, 204009999, nullptr),
        ROW(tagPcUploadFileRequestRet, EN_UPLOAD_UPLOAD_FILE, "EN_UPLOAD_UPLOAD_FILE", 0,
            Ok("<uploadResult><uploadTaskID>T</uploadTaskID></uploadResult>"), 0,
            [](const tagPcUploadFileRequestRet& r) { return r.uploadTaskID == "T"; }),
        ROW_MODIFIABLE(
            std::vector<tagUploadTaskInfo>, EN_UPLOAD_GET_TASK_INFO, "EN_UPLOAD_GET_TASK_INFO", 0,
            Ok("<array><uploadTaskInfo><taskID>K</taskID></uploadTaskInfo></array>"), 0,
            [](const std::vector<tagUploadTaskInfo>& r) { return r.size() == 1 && r[0].taskID == "K"; }),
        DeleteTaskRow(),
        ROW(SyncFileRsp, EN_UPLOAD_SYNC_FILE, "EN_UPLOAD_SYNC_FILE", 0, kRefused, 204009999, nullptr),
        ROW(ADDOFFLINERET, EN_OFFLINE_ADD, "EN_OFFLINE_ADD", 0, "<result resultCode=\"9\"/>", 9, nullptr),
        ROW(GETOFFLINERET, EN_OFFLINE_GET, "EN_OFFLINE_GET", 0,
            Ok("<array length=\"1\"><offLine><decodeUrl>d</decodeUrl></offLine></array>"), 1, // 1: complete
            [](const GETOFFLINERET& r) { return r.offLine.size() == 1 && r.offLine[0].decodeUrl == "d"; }),
        ROW(UPDATEOFFLINERET, EN_OFFLINE_UPDATE, "EN_OFFLINE_UPDATE", 0, "<result resultCode=\"9\"/>", 9,
            nullptr),
        ROW(tagGetWholeCatalogRet, EN_CATALOG_GETWHOLE, "EN_CATALOG_GETWHOLE", USER,
            Ok("<catalogNode><catalogID>R1</catalogID><catalogName>root</catalogName></catalogNode>"), 0,
            [](const tagGetWholeCatalogRet& r) { return r.catalogID == "R1"; }),
        ROW(tagGetDiskRet, EN_CATALOG_LS, "EN_CATALOG_LS", USER,
            Ok("<getDiskResult><parentCatalogID>P</parentCatalogID><nodeCount>2</nodeCount></getDiskResult>"),
            0, [](const tagGetDiskRet& r) { return r.nodeCount == "2" && r.parentCatalogID == "P"; }),
        ROW(tagCreateCatalogRet, EN_CATALOG_MKDIR, "EN_CATALOG_MKDIR", 0,
            Ok("<catalogInfo><catalogID>C1</catalogID></catalogInfo>"), 0,
            [](const tagCreateCatalogRet& r) { return r.catalogInfo.catalogID == "C1"; }),
        ResultOnlyRow<5003>(EN_CATALOG_REMOVE, "EN_CATALOG_REMOVE", kRefused, 204009999),
        ROW(tagCopyContentCatalogRet, EN_CATALOG_COPY, "EN_CATALOG_COPY", 0,
            Ok("<array><item>N1</item><item>N2</item></array>"), 0,
            [](const tagCopyContentCatalogRet& r) { return r.array.size() == 2; }),
        ROW(tagMoveContentCatalogRet, EN_CATALOG_MVOE, "EN_CATALOG_MVOE", 0,
            Ok("<moveContentCatalogRes><liteCatalogInfoList><liteCatalogInfo><catalogID>C</catalogID>"
               "</liteCatalogInfo></liteCatalogInfoList></moveContentCatalogRes>"),
            0, [](const tagMoveContentCatalogRet& r) { return r.liteCatalogInfoList.size() == 1; }),
        ROW(tagUpdateCatalogInfoRet, EN_CATALOG_UPDATE, "EN_CATALOG_UPDATE", 0,
            Ok("<updateCatalogInfoRes><dirEtag>12</dirEtag></updateCatalogInfoRes>"), 0,
            [](const tagUpdateCatalogInfoRet& r) { return r.dirEtag == "12"; }),
        ROW(tagQryCtnCtlgCountRet, EN_CATALOG_QUERY, "EN_CATALOG_QUERY", 0,
            Ok("<userCtnCtlg><ctnCount>3</ctnCount><ctlgCount>4</ctlgCount></userCtnCtlg>"), 0,
            [](const tagQryCtnCtlgCountRet& r) { return r.ctnCount == 3 && r.ctlgCount == 4; }),
        ROW(
            tagCreatMultiCatalogRet, EN_CATALOG_CREATEMULTICATALOG, "EN_CATALOG_CREATEMULTICATALOG", FUNCTION,
            Ok("<creatMultiCatalogRes><ctlgNodeList><catalogNode><catalogID>P</catalogID></catalogNode>"
               "</ctlgNodeList></creatMultiCatalogRes>"),
            0, [](const tagCreatMultiCatalogRet& r) { return r.ctlgNodeList.size() == 1; },
            "stCreatMultiCatalogRet.lpFunction == NULL"),
        ROW(tagSyncDirFileInfoRet, EN_CATALOG_SYNC_INFO, "EN_CATALOG_SYNC_INFO", USER,
            Ok("<syncDirFileInfoRsp><syncToken>S</syncToken><completed>1</completed></syncDirFileInfoRsp>"),
            0, [](const tagSyncDirFileInfoRet& r) { return r.syncToken == "S" && r.completed == 1; }),
        ROW(MgtVirDirInfoRsp, EN_CATALOG_VIRDIRINFO, "EN_CATALOG_VIRDIRINFO", USER, kRefused, 204009999,
            nullptr),
        ROW(tagGetRecursiveDiskRet, EN_CATALOG_GETRECURSIVEDISK, "EN_CATALOG_GETRECURSIVEDISK", USER,
            Ok("<getRecursiveDiskRes><completion>1</completion><getDiskResults><getDiskResult>"
               "<nodeCount>3</nodeCount></getDiskResult></getDiskResults></getRecursiveDiskRes>"),
            0, [](const tagGetRecursiveDiskRet& r) { return r.getDiskResults.size() == 1; }),
        LOGIN_ROW(tagLoginServerRet, EN_LOGIN_LOGINSERVER, true),
        LOGIN_ROW(tagLoginServerRet, EN_LOGIN_KEEPACTIVE, false),
        LOGIN_ROW(tagPictureVerifyCodeRet, EN_LOGIN_PICTUREVERIFYCODE, false),
        LOGIN_ROW(tagSmsVerifyCodeRet, EN_LOGIN_SMSVERIFYCODE, false, "", 0,
                  [](const tagSmsVerifyCodeRet& r) { return r.strUserMsg == "Success."; }),
        LOGIN_ROW(tagTestServerOnlineRet, EN_LOGIN_TESTSERVERONLINE, false),
        LOGIN_ROW(tagGetDyncPasswdRet, EN_LOGIN_GETDYNCPASSWD, false),
        LOGIN_ROW(tagNimbraLoginShowRet, EN_LOGIN_NIMBRALOGIN, false),
        LOGIN_ROW(tagNimbraLoginShowRet, EN_LOGIN_NIMBRALOGINSHOW, false),
        LOGIN_ROW(tagNimbraValidateRet, EN_LOGIN_NIMBRAVALIDATE, false),
        LOGIN_ROW(tagNimbraLogoutRet, EN_LOGIN_NIMBRALOGOUT, false),
        LOGIN_ROW(tagNimbraRegisterRet, EN_LOGIN_NIMBRAREGISTER, false),
        LOGIN_ROW(tagNimbraRegisterAndLoginRet, EN_LOGIN_NIMBRAREGISTERANDLOGIN, false),
        ROW(RealUrls, EN_DOWNLOAD_GETURL, "EN_DOWNLOAD_GETURL", 0, Ok("<String>http://h/f</String>"), 0,
            [](const RealUrls& r) { return r.String == "http://h/f"; }),
        ROW(
            tagDownloadRequestRet, EN_DOWNLOAD_DOWNLOADREQUEST, "EN_DOWNLOAD_DOWNLOADREQUEST", FUNCTION,
            Ok("<String>http://h/g</String>"), 0,
            [](const tagDownloadRequestRet& r) { return r.String == "http://h/g"; },
            "stDownloadRequestRet.lpFunction == NULL"),
        RawRequestRow(),
        ROW(SyncUploadServletRsp, EN_SYNC_UPLOAD_SERVLET, "EN_SYNC_UPLOAD_SERVLET", USER,
            Ok("<syncUploadRsp><contentID>C9</contentID></syncUploadRsp>"), 0,
            [](const SyncUploadServletRsp& r) { return r.contentID == "C9"; }),
        ROW(tagRecordOprLogExRet, EN_ILOG_RECORDOPRLOGEX, "EN_ILOG_RECORDOPRLOGEX", FUNCTION,
            "<result resultCode=\"7\"/>", 7, nullptr, "stRecordOprLogExRet.lpFunction == NULL"),
        ROW(
            tagAuthGetTokenRet, EN_IADRESSOP_AUTH_GETTOKEN, "EN_IADRESSOP_AUTH_GETTOKEN", USER,
            "<auth_getToken_response><error_code>7</error_code></auth_getToken_response>", 7,
            [](const tagAuthGetTokenRet& r) { return r.error_code == 7; }, "lpFunction == NULL"),
        ROW(
            tagGroupGetListRet, EN_IADRESSOP_GROUP_GETLIST, "EN_IADRESSOP_GROUP_GETLIST", USER,
            R"({"error_code":0,"error_msg":"m","groups":[{}]})", 0,
            [](const tagGroupGetListRet& r) { return r.groups.size() == 1 && r.error_msg == "m"; },
            "lpFunction == NULL"),
        ROW(
            tagItemGetListRet, EN_IADRESSOP_ITEM_GETLIST, "EN_IADRESSOP_ITEM_GETLIST", USER,
            R"({"error_code":0,"totalCount":3,"items":[]})", 0,
            [](const tagItemGetListRet& r) { return r.totalCount == 3; }, "lpFunction == NULL"),
        ROW(tagSendNotifySMSRet, EN_CB_NOTIFY_SEND_NOTIFY_SMS, "EN_CB_NOTIFY_SEND_NOTIFY_SMS", 0,
            "<result resultCode=\"204009424\" desc=\"limit\"/>", 204009424,
            [](const tagSendNotifySMSRet& r) { return r.strHeadText == "limit"; }),
        ROW(tagSendNotifyEmailRet, EN_CB_NOTIFY_SEND_NOTIFY_EMAIL, "EN_CB_NOTIFY_SEND_NOTIFY_EMAIL", 0,
            "<result resultCode=\"204009425\" desc=\"bad address\"/>", 204009425,
            [](const tagSendNotifyEmailRet& r) { return r.strHeadText == "bad address"; }),
        ROW(tagGetOutLinkRet, EN_OUTLINK_GETOUTLINK, "EN_OUTLINK_GETOUTLINK", USER,
            Ok("<getOutLinkRes><getOutLinkResSet><getOutLinkResOne><linkID>L1</linkID></getOutLinkResOne>"
               "</getOutLinkResSet></getOutLinkRes>"),
            0, [](const tagGetOutLinkRet& r) { return r.getOutLinkResSet.size() == 1; }),
        ROW(tagDelOutLinkRet, EN_OUTLINK_DELOUTLINK, "EN_OUTLINK_DELOUTLINK", USER, kRefused, 204009999,
            nullptr),
        ROW(tagGetOutLinkLstRes, EN_OUTLINK_GETOUTLINKLST, "EN_OUTLINK_GETOUTLINKLST", 0,
            Ok("<getOutLinkLstRes><count>2</count></getOutLinkLstRes>"), 0,
            [](const tagGetOutLinkLstRes& r) { return r.count == "2"; }),
        ROW(tagDl2DFromOutLinkRes, EN_OUTLINK_DL2DFROMOUTLINK, "EN_OUTLINK_DL2DFROMOUTLINK", 0,
            Ok("<dl2DFromOutLinkRes><fNum>3</fNum></dl2DFromOutLinkRes>"), 0,
            [](const tagDl2DFromOutLinkRes& r) { return r.fNum == 3; }),
        ROW(tagGetOutLinkInfoRes, EN_OUTLINK_GETOUTLINKINFO, "EN_OUTLINK_GETOUTLINKINFO", 0,
            Ok("<getOutLinkInfoRes><pCaID>P</pCaID></getOutLinkInfoRes>"), 0,
            [](const tagGetOutLinkInfoRes& r) { return r.pCaID == "P"; }),
        ROW(tagDlFromOutLinkRes, EN_OUTLINK_DLFROMOUTLINK, "EN_OUTLINK_DLFROMOUTLINK", 0,
            Ok("<dlFromOutLinkRes><redrUrl>http://r</redrUrl></dlFromOutLinkRes>"), 0,
            [](const tagDlFromOutLinkRes& r) { return r.redrUrl == "http://r"; }),
        ROW(tagModOutLinkRes, EN_OUTLINK_MODOUTLINK, "EN_OUTLINK_MODOUTLINK", 0, Ok("<String>S</String>"), 0,
            [](const tagModOutLinkRes& r) { return r.String == "S"; }),
        ROW(tagInviteShareRet, EN_SHARE_INVITESHARE, "EN_SHARE_INVITESHARE", USER,
            Ok("<inviteShareRes><shareResult>ok</shareResult></inviteShareRes>"), 0,
            [](const tagInviteShareRet& r) { return r.shareResult == "ok"; }),
        ROW(tagCancelShareRet, EN_SHARE_CANCELSHARE, "EN_SHARE_CANCELSHARE", USER, kRefused, 204009999,
            nullptr),
        ROW(tagGetShareListRsp, EN_SHARE_GETSHARELIST, "EN_SHARE_GETSHARELIST", USER,
            Ok("<getShareListRsp><totalNums>4</totalNums></getShareListRsp>"), 0,
            [](const tagGetShareListRsp& r) { return r.totalNums == "4"; }),
        ROW(tagGetShareInfoRsp, EN_SHARE_GETSHAREINFO, "EN_SHARE_GETSHAREINFO", USER,
            Ok("<getShareInfoRes><shareInfoList><shrInfo/></shareInfoList></getShareInfoRes>"), 0,
            [](const tagGetShareInfoRsp& r) { return r.shareInfoList.size() == 1; }),
        ROW(tagLeaveShareRsp, EN_SHARE_LEAVESHARE, "EN_SHARE_LEAVESHARE", USER, kRefused, 204009999, nullptr),
        ROW(tagReplyShareRsp, EN_SHARE_REPLYSHARE, "EN_SHARE_REPLYSHARE", USER, kRefused, 204009999, nullptr),
        ROW(tagGetCatalogInfosRes, EN_SHARE_GETCATALOGINFOS, "EN_SHARE_GETCATALOGINFOS", USER,
            Ok("<getCatalogInfosRes><catalogInfoList><catalogInfo><catalogID>C5</catalogID></catalogInfo>"
               "</catalogInfoList></getCatalogInfosRes>"),
            0,
            [](const tagGetCatalogInfosRes& r) {
                // The size is tested first, so that element 0 is not touched in the empty record
                // of the failed exchange.
                return r.catalogInfoList.size() == 1 && r.catalogInfoList[0].catalogID == "C5";
            }),
        CalDavOptionsRow(),
        ROW(tagDetectResourcetypeSupportedRet, EN_CALDAV_DETECT_RESOURCETYPE_SUPPORTED,
            "EN_CALDAV_DETECT_RESOURCETYPE_SUPPORTED", USER, kCalendarCollection, 0,
            [](const tagDetectResourcetypeSupportedRet& r) {
                // The number is taken out of the status line inside the propstat element,
                // "HTTP/1.1 200 OK", not from the head of the reply.
                return r.strHref == "/c/" && r.iStatus == 200;
            }),
        ROW(tagDetectHomeSetInBoxOutBoxRet, EN_CALDAV_DETECT_HOMESET_INBOX_OUTBOX,
            "EN_CALDAV_DETECT_HOMESET_INBOX_OUTBOX", USER, "", 0, nullptr),
        ROW(tagCreateNewCalendarEventRet, EN_CALDAV_CREATE_NEW_CALENDAR_EVENT,
            "EN_CALDAV_CREATE_NEW_CALENDAR_EVENT", USER, "", 0, nullptr),
        ROW(tagUpdateCalendarEventRet, EN_CALDAV_UPDATE_CALENDAR_EVENT, "EN_CALDAV_UPDATE_CALENDAR_EVENT",
            USER, "", 0, nullptr),
        ROW(tagDeleteCalendarEventRet, EN_CALDAV_DELETE_CALENDAR_EVENT, "EN_CALDAV_DELETE_CALENDAR_EVENT",
            USER, "", 0, nullptr),
        ROW(tagPushNotificationRet, EN_CALDAV_PUSH_NOTIFICATION, "EN_CALDAV_PUSH_NOTIFICATION", USER, "", 0,
            nullptr),
        ROW(tagRemindNotificationRet, EN_CALDAV_REMIND_NOTIFICATION, "EN_CALDAV_REMIND_NOTIFICATION", USER,
            "", 0, nullptr),
        ROW(tagIncrementalSyncRequestRet, EN_CALDAV_INCREMENTAL_SYNC_REQUEST,
            "EN_CALDAV_INCREMENTAL_SYNC_REQUEST", USER, kCalendarCollection, 0,
            [](const tagIncrementalSyncRequestRet& r) {
                // The token stands beside the response element, not inside it, so both parts of
                // the multistatus have to be read.
                return r.vecItem.size() == 1 && r.strSyncToken == "T";
            }),
        ROW(tagMultigetQueryRet, EN_CALDAV_MULTIGET_QUERY, "EN_CALDAV_MULTIGET_QUERY", USER,
            kCalendarCollection, 0, [](const tagMultigetQueryRet& r) { return r.vecItem.size() == 1; }),
        ROW(tagConditionQueryRet, EN_CALDAV_CONDITION_QUERY, "EN_CALDAV_CONDITION_QUERY", USER,
            kCalendarCollection, 0, [](const tagConditionQueryRet& r) { return r.vecItem.size() == 1; }),
        ROW(tagConfigInfoRet, EN_PUBLIC_GETCOMMCONFIG, "EN_PUBLIC_GETCOMMCONFIG", USER,
            Ok("<configInfo><parisItemList><pairsItem><key>k</key><value>v</value></pairsItem>"
               "</parisItemList></configInfo>"),
            0, [](const tagConfigInfoRet& r) { return r.mapPairs.count("k") == 1; }),
        ROW(tagGetPushMsgRet, EN_MARKET_GETPUSHMSG, "EN_MARKET_GETPUSHMSG", USER,
            "<result><resultCode>0</resultCode></result>", 0,
            [](const tagGetPushMsgRet& r) { return r.resultCode == "0"; }),
        ROW(tagRptClickMsgRet, EN_MARKET_RPTCLICKMSG, "EN_MARKET_RPTCLICKMSG", USER,
            "<result><resultCode>1</resultCode></result>", 1,
            [](const tagRptClickMsgRet& r) { return r.resultCode == "1"; }),
        ROW(tagGetMissonInfoRet, EN_MARKET_GETMISSONINFO, "EN_MARKET_GETMISSONINFO", USER,
            "<result><resultCode>0</resultCode><inviteCode>IV</inviteCode></result>", 0,
            [](const tagGetMissonInfoRet& r) { return r.inviteCode == "IV"; }),
        ROW(tagRptMissonRet, EN_MARKET_RPTMISSON, "EN_MARKET_RPTMISSON", USER,
            "<result><resultCode>0</resultCode><finishedTimes>3</finishedTimes></result>", 0,
            [](const tagRptMissonRet& r) { return r.finishedTimes == "3"; }),
        AdvertRow(),
    };
}

// Compares in both directions: each row for a single kind needs a case, and each case needs a row.
// No completion is made here.
TEST(CallBackTable, EveryKindOfTheTableHasACase)
{
    // Holds pointers into the vector below, so that vector must stay alive and unchanged while the
    // map is in use.
    std::map<int, const tagKindCase*> byKind;
    const std::vector<tagKindCase> cases = AllKinds();
    for (const tagKindCase& c : cases) {
        // emplace does not replace an existing key and reports that in second, so a kind listed
        // twice is noticed instead of hiding the earlier case.
        EXPECT_TRUE(byKind.emplace(c.kind, &c).second) << "two cases for " << c.kind;
    }
    size_t count = 0;
    // Returns the first entry of the array and writes its length into count.
    const tagDispatchEntry* entries = DispatchEntries(count);
    for (size_t i = 0; i < count; ++i) {
        const tagDispatchEntry& entry = entries[i];
        // A row for a single kind has the same first and last number. Ranges cannot be matched
        // with one case each, so they are compared with the one range expected; a second range
        // would fail here.
        if (entry.iFirstKind != entry.iLastKind) {
            // The one range: the rest of the session login's block.
            EXPECT_EQ(entry.iFirstKind, 6012);
            EXPECT_EQ(entry.iLastKind, 6999);
            continue;
        }
        EXPECT_TRUE(byKind.count(entry.iFirstKind)) << "no case for kind " << entry.iFirstKind;
    }
    // Finds cases whose kind has lost its row, which the loop over the table cannot notice.
    for (const tagKindCase& c : cases) {
        EXPECT_NE(FindDispatchEntry(c.kind), nullptr) << "kind " << c.kind << " has no row";
    }
}

// The only test that runs the checks of the cases, and with them the counters that start at zero.
TEST(CallBackTable, EveryKindReadsItsRecordAndCarriesUserAndFunctionAsItsRowSays)
{
    for (const tagKindCase& c : AllKinds()) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        const tagDispatchEntry* entry = FindDispatchEntry(c.kind);
        // Asserted because the entry is dereferenced next; a missing row ends the whole test.
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->szName, c.name);
        // A row without a text must hold a null pointer here, not an empty string, so the two
        // cases are compared in different ways.
        if (c.nullLog) {
            EXPECT_STREQ(entry->szNullFunctionLog, c.nullLog);
        } else {
            EXPECT_EQ(entry->szNullFunctionLog, nullptr);
        }
        // An ASSERT inside the check leaves only that check; the loop goes on with the next kind,
        // and the trace above names the one that failed.
        c.check();
    }
}

TEST(CallBackTable, ANullFunctionIsNeverCalled)
{
    // Straight through each row's handler, so every kind sees a null key (the registry holds one only).
    // No user value: for the advert kind it would have to be a request's context.
    const std::string body = "<result resultCode=\"0\"/>";
    const std::string head;
    // The checks of the cases are not run here. The list only supplies the kinds and their texts,
    // so it does not matter whether the other tests ran before.
    for (const tagKindCase& c : AllKinds()) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        const tagDispatchEntry* entry = FindDispatchEntry(c.kind);
        ASSERT_NE(entry, nullptr);
        // Some rows share a text, for example "lpFunction == NULL" for the three address book
        // kinds. The count before the completions is therefore the base, and only the increase
        // belongs to this row.
        const size_t logged = c.nullLog ? servertest::SdkLogCount(c.nullLog) : 0;
        // Both ways through a handler are tried, the one that parses and the one after a failure,
        // because each has to test the function before the call.
        for (const int status : {0, -1})
            entry->pfnHandle(tagCompletion{body, status, nullptr, nullptr, head, c.kind}, *entry);
        // Where the row has a line for a null function, each completion wrote it instead of a call.
        if (c.nullLog) {
            // One line for status 0 and one for -1.
            EXPECT_EQ(servertest::SdkLogCount(c.nullLog), logged + 2);
        }
    }
}

TEST(CallBackTable, TheRestOfTheSessionLoginRangeReachesTheLoginWhichCallsNothing)
{
    // The first number of the range, one from the middle and the last.
    for (const int kind : {6012, 6500, 6999}) {
        const tagDispatchEntry* entry = FindDispatchEntry(kind);
        ASSERT_NE(entry, nullptr) << kind;
        EXPECT_STREQ(entry->szName, "");
    }
    // The number right after the range and two gaps between the rows that follow: a kind without a
    // row yields null, not a neighbouring entry.
    EXPECT_EQ(FindDispatchEntry(7000), nullptr);
    EXPECT_EQ(FindDispatchEntry(7004), nullptr);
    EXPECT_EQ(FindDispatchEntry(7006), nullptr);

    void* key = reinterpret_cast<void*>(&ResultOnly<6012>);
    // The enum value is made from the bare number, as the test addresses this kind by its place in
    // the range.
    CServerCallBack::AddCallback(key, static_cast<EN_CALLBACK>(6012));
    Complete(key, 0, "<result resultCode=\"0\"/>", nullptr);
    Complete(key, -1, "12029", nullptr);
    // Registered and completed twice, with success and with failure, the function still must not
    // have been called.
    EXPECT_EQ(g_onlyCalls<6012>, 0);
}

// An advert request allocates a context for its completion; a failed exchange must still free it (the
// address sanitizer reports a leak otherwise) and hand the caller's user pointer back.
plat::Event g_advertDone;
// Written by OnAdvert before it sets the event and read by the test only after the wait, so the
// plain variables need no lock.
int g_advertResult = 0;
void* g_advertUser = nullptr;
// Setting the event comes last: it releases the test, which then reads both values at once.
void OnAdvert(int result, const tagAdvertRet& ret)
{
    g_advertResult = result;
    g_advertUser = ret.pUser;
    g_advertDone.Set();
}

TEST(CallBackTable, AFailedAdvertCompletionFreesItsContextAndCarriesTheUser)
{
    // This test sends a real request, while the others hand their completions to the dispatcher
    // themselves, so it alone has to start the transport and shut it down again.
    CHttpX::StartUp();
    servertest::RememberSecret("advert-token");
    // Nothing listens on port 1 of loopback: the exchange fails in the transport.
    CIMarket::InitIMarket("13800138000", "http://127.0.0.1:1", "advert-token", "DEV-1", "");
    // Must come before the request, as the completion looks up the kind by this address.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnAdvert), EN_MARKET_GETADVERTA);
    // A local variable whose address travels with the request; the test waits for the completion
    // before it goes out of scope.
    int marker = 0;
    tagAdvertRet unused;
    // The request is accepted with 0 although it cannot succeed; the failure is reported through
    // OnAdvert alone, and the caller's record is not looked at.
    ASSERT_EQ(CIMarket::getAdvert({"side", "1", "5", ""}, unused, &OnAdvert, &marker), 0);
    // Asserted, because without the completion the two values below would still be their initial
    // ones.
    ASSERT_TRUE(g_advertDone.Wait(60000));
    // Any negative status will do: which one the transport reports for a refused connection is not
    // the concern here.
    EXPECT_LT(g_advertResult, 0);
    // The function must see the pointer given to getAdvert, not the context that was allocated
    // around it for the way through the transport.
    EXPECT_EQ(g_advertUser, &marker);
    CHttpX::ShutDown();
}

} // namespace
