// The completion of every asynchronous kind of the folder changes (5002..5008, 5010) and of the file
// class (2000..2003, 2006..2008), through CServerCallBack::AsyncServerCallback as the transport calls
// it: each reaches its registered function exactly once, with the kind's record read from the reply and
// the user pointer where the kind carries one; after a failed exchange the function gets the status and
// a fresh, unread record. Result functions are distinct template instances: a key is a function's
// address.
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/ServerCallBack.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace {

// Hands replies straight to AsyncServerCallback, so no server, session or request takes part.
// CheckKind registers one instance of Function for a kind and completes that kind twice; Function
// notes the call in the static store that Seen returns for the same Record and N, and CheckKind
// reads it there. The stores are not reset, and the expected counts are 1 and then 2, so each pair
// of Record and N serves a single CheckKind. The delete and version list kinds have functions of
// another shape and keep their notes in globals.
template <class Record> struct tagSeen
{
    int calls = 0;
    int result = 0;
    Record record;
};

// The static is separate for each pair of Record and N, which is how Function and CheckKind meet
// at the same store without passing it along.
template <class Record, int N> tagSeen<Record>& Seen()
{
    static tagSeen<Record> seen;
    return seen;
}

// N makes the instance, and so its address, distinct even if two kinds were to share a record
// type. The record is copied because the reference is only sure to hold during the call.
template <class Record, int N> void Function(int result, const Record& record)
{
    tagSeen<Record>& seen = Seen<Record, N>();
    ++seen.calls;
    seen.result = result;
    seen.record = record;
}

// The general case, chosen when the record has no pUser member; CheckKind then leaves out the code
// that reads it.
template <class T, class = void> struct HasHead : std::false_type
{
};
// Preferred whenever the expression with pUser compiles; otherwise substitution fails quietly and
// the general case remains.
template <class T> struct HasHead<T, std::void_t<decltype(std::declval<T>().pUser)>> : std::true_type
{
};

// One kind: a successful completion read into a fresh record (read tells whether the reply's payload
// is in it; nullptr for records that are only a head), then a failed one.
template <class Record, int N>
void CheckKind(EN_CALLBACK kind, const std::string& reply, bool carriesUser,
               const std::function<bool(const Record&)>& read)
{
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind));
    void* key = reinterpret_cast<void*>(&Function<Record, N>);
    // Has to come before the completion, which is given only the key and finds the kind through
    // it.
    CServerCallBack::AddCallback(key, kind);
    int marker = 0;
    tagSeen<Record>& seen = Seen<Record, N>();
    CServerCallBack::AsyncServerCallback(reply, 0, key, &marker, "HTTP/1.1 200 OK\r\n");
    // A failed ASSERT returns from this function alone, so the calling test goes on with its next
    // kind.
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, 0);
    if (read) {
        EXPECT_TRUE(read(seen.record));
    }
    // Needs if constexpr: with a plain if, the access to pUser would have to compile for records
    // that lack it.
    if constexpr (HasHead<Record>::value) {
        // A record may have the member although its kind does not fill it; then it must stay null
        // even though a user pointer was passed in.
        EXPECT_EQ(seen.record.pUser, carriesUser ? &marker : nullptr);
    } else {
        // Checks the caller's argument: a record without the member has nowhere to carry the
        // pointer.
        EXPECT_FALSE(carriesUser);
    }

    // The same good reply is passed with status -1. If it were read in spite of the failure, or if
    // the first record were used again, the read check below would find the payload.
    CServerCallBack::AsyncServerCallback(reply, -1, key, &marker, "");
    ASSERT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.result, -1);
    if (read) {
        EXPECT_FALSE(read(seen.record));
    }
    if constexpr (HasHead<Record>::value) {
        // The user pointer is owed to the function after a failure as well, so that the caller can
        // still tell which request it was.
        EXPECT_EQ(seen.record.pUser, carriesUser ? &marker : nullptr);
    }
}

// Builds a reply that the server accepted, code 0, around the given payload.
std::string Ok(const std::string& payload)
{
    return "<?xml version='1.0' encoding='UTF-8'?><result resultCode=\"0\">" + payload + "</result>";
}

TEST(ContentDispatch, EveryFolderChangeKindReachesItsFunctionOnce)
{
    CheckKind<tagCreateCatalogRet, 1>(
        EN_CATALOG_MKDIR,
        Ok("<catalogInfo><catalogName>目录</catalogName><catalogID>C1</catalogID></catalogInfo>"), false,
        [](const tagCreateCatalogRet& r) {
            return r.catalogInfo.catalogID == "C1" && r.catalogInfo.catalogName == "目录";
        });
    // The reply has two items, N1 and N2; their number is enough to show that the array was read.
    CheckKind<tagCopyContentCatalogRet, 2>(
        EN_CATALOG_COPY, Ok("<array><item>N1</item><item>N2</item></array>"), false,
        [](const tagCopyContentCatalogRet& r) { return r.array.size() == 2; });
    CheckKind<tagMoveContentCatalogRet, 3>(
        EN_CATALOG_MVOE,
        Ok("<moveContentCatalogRes><liteContentInfoList><liteContentInfo><contentID>F</contentID>"
           "<fileEtag>7</fileEtag></liteContentInfo></"
           "liteContentInfoList><liteCatalogInfoList><liteCatalogInfo>"
           "<catalogID>C</catalogID></liteCatalogInfo></liteCatalogInfoList></moveContentCatalogRes>"),
        false, [](const tagMoveContentCatalogRet& r) {
            return r.liteContentInfoList.size() == 1 && r.liteContentInfoList[0].fileEtag == "7" &&
                   r.liteCatalogInfoList.size() == 1;
        });
    CheckKind<tagUpdateCatalogInfoRet, 4>(
        EN_CATALOG_UPDATE, Ok("<updateCatalogInfoRes><dirEtag>12</dirEtag></updateCatalogInfoRes>"), false,
        [](const tagUpdateCatalogInfoRet& r) { return r.dirEtag == "12"; });
    CheckKind<tagQryCtnCtlgCountRet, 5>(
        EN_CATALOG_QUERY, Ok("<userCtnCtlg><ctnCount>3</ctnCount><ctlgCount>4</ctlgCount></userCtnCtlg>"),
        false, [](const tagQryCtnCtlgCountRet& r) { return r.ctnCount == 3 && r.ctlgCount == 4; });
    // The inner catalogNode sits in the childNodeList of the outer one, so this also checks that
    // the reader goes down a level: one node with one child.
    CheckKind<tagCreatMultiCatalogRet, 6>(EN_CATALOG_CREATEMULTICATALOG,
                                          Ok("<creatMultiCatalogRes><ctlgNodeList><catalogNode><catalogID>P</"
                                             "catalogID><childNodeList><catalogNode>"
                                             "<catalogID>K</catalogID></catalogNode></childNodeList></"
                                             "catalogNode></ctlgNodeList></creatMultiCatalogRes>"),
                                          false, [](const tagCreatMultiCatalogRet& r) {
                                              return r.ctlgNodeList.size() == 1 &&
                                                     r.ctlgNodeList[0].childNodeList.size() == 1;
                                          });
    // This record has no payload to look at, hence the empty reply and the null reader; the result
    // and the user pointer are what is checked.
    CheckKind<MgtVirDirInfoRsp, 7>(EN_CATALOG_VIRDIRINFO, Ok(""), true, nullptr);
}

int g_deleteCalls = 0;
int g_deleteResult = 0;
// Takes no record and no user pointer, so it does not fit CheckKind and counts in globals.
void DeleteFunction(int result)
{
    ++g_deleteCalls;
    g_deleteResult = result;
}

TEST(ContentDispatch, TheDeleteKindGivesTheResultAlone)
{
    void* key = reinterpret_cast<void*>(&DeleteFunction);
    CServerCallBack::AddCallback(key, EN_CATALOG_REMOVE);
    CServerCallBack::AsyncServerCallback(Ok(""), 0, key, nullptr, "");
    EXPECT_EQ(g_deleteCalls, 1);
    EXPECT_EQ(g_deleteResult, 0);
    // The exchange itself succeeded, status 0, so the result is the code from the reply.
    CServerCallBack::AsyncServerCallback("<result resultCode=\"204009517\"/>", 0, key, nullptr, "");
    EXPECT_EQ(g_deleteCalls, 2);
    EXPECT_EQ(g_deleteResult, 204009517);
    // Here the exchange failed, and its status is passed on instead of anything taken from the
    // empty reply.
    CServerCallBack::AsyncServerCallback("", -1, key, nullptr, "");
    EXPECT_EQ(g_deleteCalls, 3);
    EXPECT_EQ(g_deleteResult, -1);
}

TEST(ContentDispatch, EveryFileKindReachesItsFunctionOnce)
{
    // Shared by two kinds whose records hold nodeCount differently, as the number 5 and as the
    // text "5". It exceeds the single entry in the list, so the two are seen to be read
    // separately.
    const std::string page =
        Ok("<getDiskResult length=\"1\"><nodeCount>5</nodeCount><contentList><contentInfo>"
           "<contentID>F2</contentID><contentName>图.jpg</contentName></contentInfo>"
           "</contentList></getDiskResult>");
    CheckKind<tagGetContentInfoRet, 11>(
        EN_CONTENT_GET_FILE_INFO,
        Ok("<contentInfo><contentID>F1</contentID><contentName>文件.txt</contentName>"
           "</contentInfo>"),
        false, [](const tagGetContentInfoRet& r) {
            // Besides the payload, this expects the record's own function pointer to be empty when
            // it is delivered.
            return r.contentInfo.contentID == "F1" && r.contentInfo.contentName == "文件.txt" &&
                   !r.lpFunction;
        });
    CheckKind<tagUpdateContentInfoRet, 12>(
        EN_CONTENT_UPDATE_FILE_INFO,
        Ok("<updateContentInfoRes><fileEtag>77</fileEtag></updateContentInfoRes>"), true,
        [](const tagUpdateContentInfoRet& r) { return r.fileEtag == "77"; });
    CheckKind<tagGetContentInfosByTypeRet, 13>(
        EN_CONTENT_GET_FILE_BY_TYPE, page, false, [](const tagGetContentInfosByTypeRet& r) {
            return r.nodeCount == 5 && r.length == 1 && r.contentList.size() == 1 &&
                   r.contentList[0].contentName == "图.jpg";
        });
    CheckKind<tagGetAllContentInfosBySuffixRet, 14>(
        EN_CONTENT_GET_FILE_BY_SUFFIX, page, false, [](const tagGetAllContentInfosBySuffixRet& r) {
            return r.nodeCount == "5" && r.contentList.size() == 1;
        });
    CheckKind<tagUpdateMultiContentInfoRet, 15>(
        EN_CONTENT_UPDATE_MULTI_FILE_INFO,
        Ok("<updateMultiContentInfoRes><liteContentInfoList><liteContentInfo><contentID>F3</contentID>"
           "<fileVersion>4</fileVersion></liteContentInfo></liteContentInfoList></"
           "updateMultiContentInfoRes>"),
        false, [](const tagUpdateMultiContentInfoRet& r) {
            return r.liteContentInfoList.size() == 1 && r.liteContentInfoList[0].fileVersion == "4";
        });
    CheckKind<tagMgtFileVersionRet, 16>(EN_CONTENT_MGT_FILE_VERSION_INFO, Ok(""), true, nullptr);
}

int g_versionCalls = 0;
int g_versionResult = 0;
std::vector<std::string> g_versionNumbers;
void* g_versionUser = nullptr;
// The list is emptied before it is filled, so after a refused reply it shows what that call
// delivered and not the numbers of the call before.
void VersionFunction(int result, std::vector<tagGetContentInfoRet>& list, void* user)
{
    ++g_versionCalls;
    g_versionResult = result;
    g_versionNumbers.clear();
    for (const tagGetContentInfoRet& entry : list)
        g_versionNumbers.push_back(entry.contentInfo.fileVersion);
    g_versionUser = user;
}

TEST(ContentDispatch, TheVersionListKindGivesResultListAndUser)
{
    void* key = reinterpret_cast<void*>(&VersionFunction);
    CServerCallBack::AddCallback(key, EN_CONTENT_GET_FILE_VERSION_INFO);
    int marker = 0;
    CServerCallBack::AsyncServerCallback(
        Ok("<getFileVerInfoRes><fileVerInfoList><contentInfo><fileVersion>2</fileVersion></contentInfo>"
           "<contentInfo><fileVersion>1</fileVersion></contentInfo></fileVerInfoList></getFileVerInfoRes>"),
        0, key, &marker, "");
    EXPECT_EQ(g_versionCalls, 1);
    EXPECT_EQ(g_versionResult, 0);
    // The versions keep the order of the reply, 2 before 1, without sorting.
    EXPECT_EQ(g_versionNumbers, (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(g_versionUser, &marker);
    // A refusal by the server: its code becomes the result, and the function is still called, with
    // an empty list.
    CServerCallBack::AsyncServerCallback("<result resultCode=\"204029400\"/>", 0, key, &marker, "");
    EXPECT_EQ(g_versionCalls, 2);
    EXPECT_EQ(g_versionResult, 204029400);
    EXPECT_TRUE(g_versionNumbers.empty());
    // Passes a null user after two calls with the marker, so the null found below must come from
    // this call.
    CServerCallBack::AsyncServerCallback("", -1, key, nullptr, "");
    EXPECT_EQ(g_versionCalls, 3);
    EXPECT_EQ(g_versionResult, -1);
    EXPECT_EQ(g_versionUser, nullptr);
}

} // namespace
