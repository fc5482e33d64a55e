// The exported file-version class against the local cloud, with UTF-16 arguments as the GUI passes them:
// a file's versions listed and one restored, a fresh object's folder changes asked from the start (an
// empty sync token), the checksum-list requests with an empty and an ordered id list, a version's
// download address, and an id with a character outside the code page, which reaches the server as the
// code page renders it. The asynchronous answers come on a service-library thread after the object is
// gone, as the GUI destroys it right after the call.
#include "engine/FileVersionOpr.h"
#include "engine/StringUtil.h"
#include "platform/core/TextCodec.h"
#include "sdk/SdkCloud.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using servertest::CDelivery;
using servertest::kRootCatalog;

CDelivery<std::pair<int, std::vector<std::string>>> g_versions;
void OnVersions(int result, std::vector<tagGetContentInfoRet>& list, void*)
{
    std::vector<std::string> numbers;
    for (const tagGetContentInfoRet& entry : list)
        numbers.push_back(entry.contentInfo.fileVersion);
    g_versions.Put({result, numbers});
}
CDelivery<int> g_managed;
void OnManaged(int result, const tagMgtFileVersionRet&)
{
    g_managed.Put(result);
}
CDelivery<std::pair<int, tagSyncDirFileInfoRet>> g_changes;
void OnChanges(int result, const tagSyncDirFileInfoRet& ret)
{
    g_changes.Put({result, ret});
}
CDelivery<std::pair<int, tagDownloadRequestRet>> g_address;
void OnAddress(int result, const tagDownloadRequestRet& ret)
{
    g_address.Put({result, ret});
}
std::pair<int, std::thread::id> g_syncFile;
void OnSyncFile(int result, const SyncFileRsp&)
{
    g_syncFile = {result, std::this_thread::get_id()};
}

class FileVersionOpr : public sdktest::SdkCloudTest
{
protected:
    // Accounts and ids are ASCII; widening them here leaves the engine's code page untouched until a
    // test sets it.
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    std::vector<std::string> Versions(const std::string& file)
    {
        EXPECT_EQ(CFileVersionOpr().GetFileVerInfo(Wide(Account()), Wide(file), &OnVersions), 0);
        const auto answer = g_versions.Take();
        if (!answer) {
            ADD_FAILURE() << "no versions";
            return {};
        }
        EXPECT_EQ(answer->first, 0);
        return answer->second;
    }

    // Where text first stands in the service library's log, or npos.
    static size_t InLog(const std::string& text) { return servertest::SdkLogText().find(text); }
};

TEST_F(FileVersionOpr, ListsAndRestoresVersions)
{
    const std::string file = PutFiles(kRootCatalog, {"notes.txt"})[0];
    ASSERT_EQ(PutFiles(kRootCatalog, {"notes.txt"})[0], file);
    EXPECT_EQ(Versions(file), (std::vector<std::string>{"2", "1"}));

    tagContentInfo older;
    older.contentID = file;
    older.fileVersion = "1";
    EXPECT_EQ(CFileVersionOpr().MgtFileVerInfo(Wide(Account()), u"1", {older}, &OnManaged), 0);
    EXPECT_EQ(g_managed.Take(), std::optional<int>(0));
    EXPECT_EQ(Versions(file), (std::vector<std::string>{"3", "2", "1"}));

    EXPECT_EQ(CFileVersionOpr().DownloadFileRequest(Wide(Account()), Wide(file), u"2", &OnAddress), 0);
    const auto address = g_address.Take();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->first, 0);
    EXPECT_FALSE(address->second.String.empty() && address->second.item.empty()) << "a download address";
}

TEST_F(FileVersionOpr, AFreshObjectAsksForChangesFromTheStart)
{
    const std::string folder = MakeFolder(kRootCatalog, "earlier");
    CFileVersionOpr opr;
    const CFileVersionOpr copy = opr;
    ASSERT_EQ(opr.SyncDirFileInfo(Wide(Account()), {}, &OnChanges), 0);
    auto changes = g_changes.Take();
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->first, 0);
    EXPECT_FALSE(changes->second.syncToken.empty());
    bool listed = false;
    for (const tagCatalogInfo& info : changes->second.catalogInfoList)
        listed = listed || info.catalogID == folder;
    EXPECT_TRUE(listed) << "an empty token lists what was made before";
    EXPECT_TRUE(InLog("<syncToken></syncToken>") != std::string::npos ||
                InLog("<syncToken/>") != std::string::npos)
        << "the token is sent empty";
}

TEST_F(FileVersionOpr, ChecksumRequestsSendTheIdsInOrder)
{
    const std::vector<std::string> files = PutFiles(kRootCatalog, {"a.txt", "b.txt"});
    ASSERT_EQ(files.size(), 2u);
    CFileVersionOpr opr;
    g_syncFile = {-999, {}};
    EXPECT_EQ(opr.SyncDownloadFileInfo(Wide(Account()), {}, &OnSyncFile), 0);
    EXPECT_EQ(g_syncFile, std::make_pair(0, std::this_thread::get_id())) << "answered before the return";
    EXPECT_NE(InLog("<downloadFileInfoList length=\"0\"/>"), std::string::npos) << "an empty list is sent";

    opr.SyncDownloadFileInfo(Wide(Account()), {Wide(files[1]), Wide(files[0])}, &OnSyncFile);
    EXPECT_EQ(g_syncFile.second, std::this_thread::get_id());
    // The request as logged: both ids in the one list, in the order given, without a version.
    const std::string log = servertest::SdkLogText();
    const size_t second = log.find("<contentID>" + files[1] + "</contentID>");
    ASSERT_NE(second, std::string::npos);
    const std::string request = log.substr(second, log.find("</downloadFileInfoList>", second) - second);
    EXPECT_NE(request.find("<fileVersion/>"), std::string::npos);
    EXPECT_NE(request.find("<contentID>" + files[0] + "</contentID>"), std::string::npos)
        << "the ids go in the order given";

    tagUploadContentInfo upload;
    upload.contentID = files[0];
    upload.contentName = "a.txt";
    upload.contentSize = "1";
    g_syncFile = {-999, {}};
    EXPECT_EQ(opr.SyncUploadFileInfo(Wide(Account()), {upload}, &OnSyncFile), 0);
    EXPECT_EQ(g_syncFile, std::make_pair(0, std::this_thread::get_id()));
    EXPECT_NE(InLog("<syncType>2</syncType>"), std::string::npos);
}

TEST_F(FileVersionOpr, TextOutsideTheCodePageGoesAsTheCodePageRendersIt)
{
    // The engine keeps a code page of its own, taken from the locale at its first conversion; the
    // service library's is set here. Thai has no place in GBK.
    ASSERT_EQ(::setenv("LC_ALL", "zh_CN.GBK", 1), 0);
    plat::TextCodec::SetAnsiCodePage("GBK");
    CFileVersionOpr().SyncDownloadFileInfo(Wide(Account()), {u"20090909\u0E01"}, &OnSyncFile);
    EXPECT_EQ(UnicodeToAnsi(u"\u0E01"), "?") << "the engine converted in GBK";
    plat::TextCodec::SetAnsiCodePage("");
    ::unsetenv("LC_ALL");
    EXPECT_NE(InLog("<contentID>20090909?</contentID>"), std::string::npos);
}

} // namespace
