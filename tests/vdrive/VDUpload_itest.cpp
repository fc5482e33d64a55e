// The drive's upload job against the local cloud, as the drop target starts it: a drop of files and a
// folder arrives whole with one timeline event; a lone file goes with the server's own event; a cut
// transfer resumes from what the server holds; a transfer that never gets through fails after its 15
// resumes, its server task deleted, and the next file goes on; content the cloud holds goes without a
// body byte; a file of 4 GiB and more is refused before any announcement; at most four jobs transfer,
// further ones queue, and the quit flag gives every slot back. The one-file upload: content held, and
// the quit flag during a long transfer.
#include "vdrive/IVDPidlEnumEx.h"
#include "vdrive/TaskProgressDlg.h"
#include "vdrive/UploadRetDlg.h"
#include "vdrive/VDAccount.h"
#include "vdrive/VDPidlMgr.h"
#include "vdrive/VDSignIn.h"
#include "vdrive/VDUploadFileTask.h"

#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/Untils.h"
#include "inc/http/TaskInfo.h"
#include "inc/server/src/IEvent.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "sdk/SdkCloud.h"
#include "skin/SkinObjRes.h"
#include "support/Json.h"
#include "support/ModalAnswer.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

namespace {

constexpr char kUserId[] = "U42";
constexpr size_t kMiB = 1 << 20;

// What the completion callbacks saw.
std::mutex g_doneLock;
int g_doneCount = 0;
// -100 is a result none of the tests expects, so a callback that never came cannot pass for a
// finished job.
int g_doneResult = -100;
std::vector<UploadResultItem> g_doneItems;

// Copies the items, because the vector belongs to the caller. Count, result and items change under
// one lock, so a test that has seen the new number through DoneCount may then read the matching
// result and items.
void OnDone(int result, std::vector<UploadResultItem>* items, PidlListNode*)
{
    std::lock_guard lock(g_doneLock);
    ++g_doneCount;
    g_doneResult = result;
    g_doneItems = *items;
}

int DoneCount()
{
    std::lock_guard lock(g_doneLock);
    return g_doneCount;
}

// Waits for a condition while keeping the windows alive: every round handles pending Qt events
// before it checks. Deferred deletions are sent explicitly because processEvents does not deliver
// them, and without that a window closed with deleteLater would linger among the top-level
// widgets.
template <typename Condition> bool Settle(Condition condition)
{
    return testsupport::WaitUntil([&] {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
    });
}

std::vector<CCTaskProgressDlg*> ProgressWindows()
{
    std::vector<CCTaskProgressDlg*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dlg = dynamic_cast<CCTaskProgressDlg*>(window); dlg && dlg->WindowExists())
            windows.push_back(dlg);
    return windows;
}

// The person's click on the window's Cancel button.
void ClickCancel(CCTaskProgressDlg& dlg)
{
    if (auto* cancel = dlg.findChild<QPushButton*>(QStringLiteral("CancelBtn")))
        QTest::mouseClick(cancel, Qt::LeftButton);
}

class VDUploadTest : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function; the wrapper makes
        // this one stop as well, before it uses a cloud that did not start.
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        apptest::QtApp();
        const std::string skin = std::filesystem::path(LUMENFOLD_MODULE).parent_path() / "VDSkin";
        ASSERT_TRUE(OpenSkinW(skin + "/VDShellSkin.dui", skin + "/VDShellDefault.skn"));
        InitErrorCodeText();
        // The hive has to be redirected before the key is created, or the test account would land
        // in the real one. The User_ID written below comes back in the cloud path that the first
        // upload test checks.
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, m_hives.Path());
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("User_ID", kUserId), plat::kErrorSuccess);
        SetVDSignedInAccount(Account());
        // TearDown and two tests raise this flag, and a job that finds it set stops, so each test
        // starts with it down.
        CVDSignIn::Instance().quitFlag = 0;
        CCTaskProgressDlg::SetTimerInterval(20);
        // These settings are static and outlive a test. Setting them here again undoes the longer
        // pause that the held-content test asks for.
        CVDUploadFileTask::SetPauses(10, 10);
        {
            std::lock_guard lock(g_doneLock);
            g_doneCount = 0;
            g_doneResult = -100;
            g_doneItems.clear();
        }
        Json::Value request;
        request["account"] = Account();
        request["names"].append("Up");
        const Json::Value made = Control("/localcloud/control/catalogs", request);
        ASSERT_EQ(made["result"].asInt(), 0);
        m_folderId = made["catalog_ids"][0].asString();
        VDItemFields root;
        root.kind = VDPIDL_SPECIAL;
        root.specialIndex = VDSPECIAL_CLOUD_ROOT;
        VDItemFields up;
        up.kind = VDPIDL_CATALOG;
        up.name = u"Up";
        // Widens the id one character at a time, which is right only while ids are plain ASCII.
        m_folderId16.assign(m_folderId.begin(), m_folderId.end());
        up.id = m_folderId16;
        LPITEMIDLIST first = VDPidlMgr::Create(root);
        LPITEMIDLIST second = VDPidlMgr::Create(up);
        // The joined list is separate from its two parts, which are freed right below. The
        // target's list stays alive until TearDown, because Start hands the job a pointer to
        // m_target.
        m_target.pidl = VDPidlMgr::Concatenate(first, second);
        VDPidlMgr::Delete(first);
        VDPidlMgr::Delete(second);
        // Taken after "Up" was made, so that the folder's own change does not count as one of the
        // upload's.
        m_publishedBefore = PublishedChanges();
    }
    void TearDown() override
    {
        // The order matters. The flag and the Cancel clicks end what a failed test may have left
        // running, then the wait lets the jobs finish; only after that may the target's list and
        // the skin go, which a running job or an open window could still use.
        CVDSignIn::Instance().quitFlag = 1;
        for (CCTaskProgressDlg* dlg : ProgressWindows())
            ClickCancel(*dlg);
        EXPECT_TRUE(Settle([] { return CVDUploadFileTask::RunningJobs() == 0; }));
        // A condition that is true at once gives exactly one more round of events, so that
        // deletions posted by the last job are carried out before the skin is freed.
        Settle([] { return true; });
        EXPECT_EQ(g_nUploadingJobs.load(), 0) << "every slot comes back";
        CVDSignIn::Instance().quitFlag = 0;
        VDPidlMgr::Delete(m_target.pidl);
        FreeSkin();
        SetVDSignedInAccount("");
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, {});
        SdkCloudTest::TearDown();
    }

    Json::Value Control(const std::string& path, const Json::Value& body)
    {
        const testsupport::HttpReply reply = m_cloud.Control("POST", path, testsupport::JsonText(body));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a failure the body is still parsed and returned.
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        return testsupport::ParseJson(reply.body);
    }
    Json::Value CloudFile(const std::string& name, const std::string& folderId)
    {
        Json::Value request;
        request["account"] = Account();
        request["catalog_id"] = folderId;
        request["name"] = name;
        // The tests read "result" as 0 when the folder holds the file and as anything else when it
        // does not, and "digest" as its content's MD5.
        return Control("/localcloud/control/contents/find", request);
    }
    int64_t BodyBytes(const std::string& name, int* parts = nullptr)
    {
        Json::Value request;
        request["account"] = Account();
        int64_t bytes = 0;
        if (parts)
            *parts = 0;
        // The sum runs over every upload task of the account with that name, whatever its folder.
        // Two uploads called held.txt are therefore added together: 12 bytes for the first and 0
        // for the second give 12.
        const Json::Value all = Control("/localcloud/control/uploadtasks/bodies", request);
        for (const Json::Value& task : all["tasks"])
            if (task["name"].asString() == name) {
                bytes += task["body_bytes"].asInt64();
                if (parts)
                    *parts += task["parts"].asInt();
            }
        return bytes;
    }
    size_t PendingTasks()
    {
        tagSyncUploadTaskInfoPara param;
        param.account = Account();
        // Counts the tasks the server still lists for the account. Tests use it both ways: to see
        // that a transfer was announced, and that nothing is left behind.
        std::vector<tagUploadTaskInfo> tasks;
        EXPECT_EQ(getUploadTaskInfoN(param, tasks, nullptr), 0);
        return tasks.size();
    }
    // Folders ("a/") and files below the folder, with the files' digests.
    std::map<std::string, std::string> Tree(const std::string& folderId, const std::string& prefix = {})
    {
        // Walks the folder recursively and extends the prefix on the way down: docs gives the key
        // "docs/" with an empty value, and its file 1.txt the key "docs/1.txt" with its digest.
        // One map comparison then covers names, nesting and content.
        std::map<std::string, std::string> tree;
        tagGetDiskRet page;
        EXPECT_EQ(SyncLs(PageParam(folderId), page), 0);
        for (const tagContentInfo& file : page.contentList)
            tree[prefix + file.contentName] = CloudFile(file.contentName, folderId)["digest"].asString();
        for (const tagCatalogInfo& folder : page.catalogList) {
            tree[prefix + folder.catalogName + "/"] = "";
            for (const auto& below : Tree(folder.catalogID, prefix + folder.catalogName + "/"))
                tree.insert(below);
        }
        return tree;
    }
    size_t PublishedChanges()
    {
        const testsupport::HttpReply reply =
            m_cloud.Control("GET", "/localcloud/control/journal/published?account=" + Account());
        // The total has meaning only against m_publishedBefore, since setting up the account's
        // folder may already have added changes.
        return testsupport::ParseJson(reply.body)["changes"].size();
    }

    // Starts a job as the drop target does; the job's result.
    int Start(const FileTreeNode& tree, int emptyCount = 0, const std::vector<std::string>& emptyFiles = {})
    {
        // The pointer is not kept. After StartUploadServer the tests follow a job only through
        // DoneCount, RunningJobs and its progress window.
        auto* job = new CVDUploadFileTask();
        job->m_nDropKind = 1;
        job->m_strFirstFile = tree.files.empty() ? u"" : QString::fromStdString(tree.files[0]).toStdU16String();
        int files = 0;
        int64_t bytes = 0;
        // Folders are not counted. The mixed drop gives 5 files and 5 + 300000 + 3 + 3 + 200000 =
        // 500011 bytes.
        CountFiles(tree, files, bytes);
        return job->StartUploadServer(tree, Account(), &m_target, emptyCount, emptyFiles, 0, {}, &files, &bytes,
                                      "Brindle云盘/Up", nullptr, &OnDone);
    }
    static void CountFiles(const FileTreeNode& node, int& files, int64_t& bytes)
    {
        for (const std::string& file : node.files) {
            ++files;
            // With the error code, file_size does not throw; a file whose size cannot be read
            // still counts as a file, with 0 bytes.
            std::error_code error;
            const auto size = std::filesystem::file_size(file, error);
            bytes += error ? 0 : static_cast<int64_t>(size);
        }
        for (const FileTreeNode& folder : node.folders)
            CountFiles(folder, files, bytes);
    }
    FileTreeNode Root(std::vector<std::string> files, std::vector<FileTreeNode> folders = {}) const
    {
        // The root node carries a cloud id and no local path. Folders to be created are the other
        // way round: a local path and an empty id, as the server has yet to give them one.
        return {m_folderId, "", std::move(files), std::move(folders)};
    }
    std::string Write(const std::string& name, const std::string& content)
    {
        // Makes the parent folders first, so names such as "docs/1.txt" work without further
        // setup.
        std::filesystem::create_directories(std::filesystem::path(m_dir.File(name)).parent_path());
        testsupport::WriteFile(m_dir.File(name), content);
        return m_dir.File(name);
    }

    testsupport::TempDir m_dir;
    testsupport::TempDir m_hives;
    std::string m_folderId;
    std::u16string m_folderId16;
    PidlListNode m_target;
    size_t m_publishedBefore = 0;
};

TEST_F(VDUploadTest, ADropOfTwoFilesAndAFolderArrivesWholeWithOneTimelineEvent)
{
    const std::string a = Write("a.txt", "alpha");
    const std::string b = Write("b.bin", testsupport::RandomBytes(300000, 1));
    FileTreeNode folder{"", m_dir.File("docs"),
                        {Write("docs/1.txt", "one"), Write("docs/2.txt", "two"),
                         Write("docs/3.bin", testsupport::RandomBytes(200000, 2))},
                        {}};
    ASSERT_EQ(Start(Root({a, b}, {folder})), 0);
    const std::vector<CCTaskProgressDlg*> windows = ProgressWindows();
    ASSERT_EQ(windows.size(), 1u);
    // Five files and the folder itself: the window counts a folder as an item, and so does the
    // result list below.
    EXPECT_EQ(windows[0]->GetTaskConut(), 6);
    ASSERT_TRUE(Settle([] { return DoneCount() == 1; }));
    EXPECT_EQ(g_doneResult, 0);
    ASSERT_EQ(g_doneItems.size(), 6u);
    for (const UploadResultItem& item : g_doneItems)
        EXPECT_EQ(item.errorCode, 0) << item.localPath;

    const std::map<std::string, std::string> expected = {
        {"a.txt", testsupport::Md5OfFile(a)},
        {"b.bin", testsupport::Md5OfFile(b)},
        {"docs/", ""},
        {"docs/1.txt", testsupport::Md5OfFile(folder.files[0])},
        {"docs/2.txt", testsupport::Md5OfFile(folder.files[1])},
        {"docs/3.bin", testsupport::Md5OfFile(folder.files[2])}};
    EXPECT_EQ(Tree(m_folderId), expected);
    EXPECT_EQ(PublishedChanges(), m_publishedBefore) << "every request of a drop of several items carries IGNORE_EVENT";

    tagEventRes listed;
    // The event may become visible only after the completion callback, so it is polled for.
    // Clearing the result each round keeps entries of an earlier answer from adding up.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        listed = {};
        return CIEvent::GetEvents({}, listed, nullptr, nullptr) == 0 && !listed.eventList.empty();
    }));
    ASSERT_EQ(listed.eventList.size(), 1u);
    const tagEventInfo& event = listed.eventList[0];
    EXPECT_EQ(event.eventType, 1);
    // Only the top level of the drop counts: a.txt, b.bin and docs. The three files inside docs
    // are not objects of their own.
    EXPECT_EQ(event.objectNum, 3);
    size_t objects = 0;
    for (size_t at = event.subObjects.find("<obj>"); at != std::string::npos;
         at = event.subObjects.find("<obj>", at + 1))
        ++objects;
    EXPECT_EQ(objects, 3u) << event.subObjects;
    // rfind with position 0 tests for a prefix, so a.txt must be the first object. The number
    // after the name is 1 for this file and 2 for the folder docs.
    EXPECT_EQ(event.subObjects.rfind("<obj>a.txt|1|", 0), 0u) << event.subObjects;
    EXPECT_NE(event.subObjects.find("<obj>docs|2|"), std::string::npos) << event.subObjects;
    const std::u16string cloud = VDPidlMgr::GetCloudPath(m_target.pidl);
    const std::string space = QString::fromStdU16String(cloud).toStdString();
    // Each level is the user id followed by the folder's id, with a slash between: U42 and the
    // root's fixed id, then U42 and the id the cloud gave "Up".
    EXPECT_EQ(space, std::string(kUserId) + "00019700101000000001/" + kUserId + m_folderId);
    EXPECT_EQ(event.space, space);
    EXPECT_EQ(event.extInfo, "{\"ppath\":\"" + space + "\",\"pname\":\"Up\"}");
    EXPECT_EQ(PendingTasks(), 0u);
}

TEST_F(VDUploadTest, ALoneFileGoesWithTheServersOwnEventAndNoneOfTheClient)
{
    const std::string one = Write("lone.txt", "by itself");
    ASSERT_EQ(Start(Root({one})), 0);
    ASSERT_TRUE(Settle([] { return DoneCount() == 1; }));
    EXPECT_EQ(g_doneResult, 0);
    EXPECT_EQ(CloudFile("lone.txt", m_folderId)["digest"].asString(), testsupport::Md5OfFile(one));
    EXPECT_GT(PublishedChanges(), m_publishedBefore) << "announced without IGNORE_EVENT";
    tagEventRes listed;
    ASSERT_EQ(CIEvent::GetEvents({}, listed, nullptr, nullptr), 0);
    // The counterpart of the mixed drop: there the journal stays as it was and the client adds an
    // event, here the journal grows and the client's list stays empty.
    EXPECT_TRUE(listed.eventList.empty());
}

TEST_F(VDUploadTest, ATransferCutAtFortyPercentResumesFromWhatTheServerHolds)
{
    const std::string big = Write("big.bin", testsupport::RandomBytes(kMiB, 3));
    const std::string small = Write("small.txt", "next");
    // 1048576 * 2 / 5 is 419430 in whole numbers. Whatever the server kept of the first part, the
    // second must bring only the rest; starting over would push the sum above 1048576.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/storage/uploadFileServlet", .action = "cut-request", .bytes = static_cast<long long>(kMiB * 2 / 5)}));
    ASSERT_EQ(Start(Root({big, small})), 0);
    ASSERT_TRUE(Settle([] { return DoneCount() == 1; }));
    EXPECT_EQ(g_doneResult, 0);
    EXPECT_EQ(CloudFile("big.bin", m_folderId)["digest"].asString(), testsupport::Md5OfFile(big));
    int parts = 0;
    EXPECT_EQ(BodyBytes("big.bin", &parts), static_cast<int64_t>(kMiB)) << "no byte sent twice";
    EXPECT_EQ(parts, 2);
    EXPECT_EQ(CloudFile("small.txt", m_folderId)["result"].asInt(), 0);
}

TEST_F(VDUploadTest, FifteenFailedResumesFailTheFileDeleteItsTaskAndTheNextFileGoesOn)
{
    const std::string stuck = Write("stuck.bin", testsupport::RandomBytes(kMiB, 4));
    const std::string next = Write("next.txt", "goes on");
    // Sixteen cuts are the first transfer and its 15 resumes. With 15 the last resume would get
    // through and the file would arrive; after the sixteenth the fault is used up, so next.txt
    // passes.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/storage/uploadFileServlet", .action = "cut-request", .bytes = 1000, .count = 16}));
    QString summary;
    // Must exist before the job starts, because the summary box is modal and waits for a click.
    // The text is copied while the box is open, since the label goes with it.
    apptest::ModalAnswer answer(QStringLiteral("BtnOk"), [&](QDialog& box) {
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("UploadRet")))
            summary = label->text();
    });
    ASSERT_EQ(Start(Root({stuck, next})), 0);
    ASSERT_TRUE(Settle([] { return DoneCount() == 1; }));
    EXPECT_TRUE(answer.Answered());
    // The count in the sentence is that of the failed items, one of the two here.
    EXPECT_EQ(summary, QStringLiteral("上传完成, 共有1个文件(文件夹)上传失败！"));
    EXPECT_EQ(g_doneResult, 1);
    ASSERT_EQ(g_doneItems.size(), 2u);
    EXPECT_EQ(g_doneItems[0].errorCode, 1);
    EXPECT_EQ(g_doneItems[1].errorCode, 0);
    EXPECT_NE(CloudFile("stuck.bin", m_folderId)["result"].asInt(), 0);
    EXPECT_EQ(CloudFile("next.txt", m_folderId)["digest"].asString(), testsupport::Md5OfFile(next));
    EXPECT_EQ(PendingTasks(), 0u) << "the failed file's server task is deleted";
}

TEST_F(VDUploadTest, ContentTheCloudHoldsGoesWithoutABodyByte)
{
    const std::string first = Write("first.txt", "the same bytes");
    ASSERT_EQ(Start(Root({first})), 0);
    ASSERT_TRUE(Settle([] { return DoneCount() == 1; }));
    const std::string again = Write("again/copy.txt", "the same bytes");
    // A longer pause gives the loop below time to read the window's texts; an upload without body
    // bytes would otherwise be over almost at once.
    CVDUploadFileTask::SetPauses(10, 300);
    ASSERT_EQ(Start(Root({again})), 0);
    std::vector<CCTaskProgressDlg*> windows = ProgressWindows();
    ASSERT_EQ(windows.size(), 1u);
    // QPointer turns null when the window is deleted, which can happen inside Settle while it
    // delivers deferred deletions.
    QPointer<CCTaskProgressDlg> window = windows[0];
    QString speed;
    QString left;
    Settle([&] {
        if (window && window->WindowExists()) {
            speed = window->ShownText("Speed");
            left = window->ShownText("LeftTime");
        }
        // The counter still holds 1 from the first job, so 2 means that the second has ended.
        // Leaving the loop then lets a text that never appeared fail in the check below instead of
        // using up the wait.
        return DoneCount() == 2 || speed == QStringLiteral("速度: 0KB/S");
    });
    EXPECT_EQ(speed, QStringLiteral("速度: 0KB/S"));
    EXPECT_EQ(left, QStringLiteral("剩余时间: --分--秒"));
    ASSERT_TRUE(Settle([] { return DoneCount() == 2; }));
    EXPECT_EQ(g_doneResult, 0);
    EXPECT_EQ(BodyBytes("copy.txt"), 0) << "no body byte";
    EXPECT_EQ(CloudFile("copy.txt", m_folderId)["result"].asInt(), 0);
}

TEST_F(VDUploadTest, AFileOfFourGiBOrMoreIsRefusedBeforeAnyAnnouncement)
{
    const std::string sparse = m_dir.File("huge.iso");
    {
        std::ofstream out(sparse);
    }
    // The size is 4294967306, whose low 32 bits are 10: code that cut it to 32 bits would take the
    // file for one of 10 bytes. resize_file sets the length without writing the content.
    std::filesystem::resize_file(sparse, (4ull << 30) + 10);
    const std::string small = Write("small.txt", "fits");
    // A name no header line can carry is refused as well.
    const std::string broken = Write("two\nlines.txt", "a line feed in the name");
    apptest::ModalAnswer answer(QStringLiteral("BtnOk"));
    ASSERT_EQ(Start(Root({sparse, broken, small})), 0);
    ASSERT_TRUE(Settle([] { return DoneCount() == 1; }));
    EXPECT_EQ(g_doneResult, 1);
    ASSERT_EQ(g_doneItems.size(), 3u);
    // The results keep the order of the tree, and each refusal has its own code: the size code for
    // the first file, 1 for the name. Neither stops the small file after them.
    EXPECT_EQ(g_doneItems[0].errorCode, CVDUploadFileTask::kOverSizeCode);
    EXPECT_EQ(g_doneItems[1].errorCode, 1);
    EXPECT_EQ(g_doneItems[2].errorCode, 0);
    EXPECT_NE(CloudFile("huge.iso", m_folderId)["result"].asInt(), 0);
    EXPECT_EQ(PendingTasks(), 0u) << "never announced";

    CVDUploadFileTask one;
    // Start values that no outcome produces here. The result must be overwritten, while the status
    // must keep its 77, as no request was made that could set it.
    int result = 99;
    unsigned status = 77;
    one.UploadFileTaskOne(m_folderId, sparse, &result, &status);
    EXPECT_EQ(result, CVDUploadFileTask::kOverSizeCode);
    EXPECT_EQ(status, 77u) << "nothing was sent";
    EXPECT_EQ(PendingTasks(), 0u);
}

TEST_F(VDUploadTest, OneFileUploadOfHeldContentAndAQuitDuringALongTransfer)
{
    const std::string first = Write("held.txt", "held content");
    CVDUploadFileTask one;
    int result = 99;
    unsigned status = 0;
    one.UploadFileTaskOne(m_folderId, first, &result, &status);
    EXPECT_EQ(result, 0);
    // STATUS_UPLOAD tells that body bytes were sent. The second upload has the same content and
    // ends with STATUS_SUCC alone.
    EXPECT_EQ(status, STATUS_SUCC | STATUS_UPLOAD) << std::hex << status;
    const std::string copy = Write("copy/held.txt", "held content");
    result = 99;
    status = 0;
    one.UploadFileTaskOne(m_folderId, copy, &result, &status);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status, STATUS_SUCC) << "the server held it";
    EXPECT_EQ(BodyBytes("held.txt"), static_cast<int64_t>(std::string("held content").size()));

    // The server holds the transfer longer than one 5-second slice of the wait.
    const std::string big = Write("long.bin", testsupport::RandomBytes(4 * kMiB, 5));
    // The hold of 12000 ms spans more than two of the 5-second slices, so the quit has to be
    // noticed between slices and not at the end of the transfer.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/storage/uploadFileServlet", .action = "cut-request", .bytes = 1000, .ms = 12000, .count = 0}));
    std::atomic<bool> ended{false};
    // UploadFileTaskOne blocks this thread until it is done, so the flag has to be raised from
    // another one.
    std::thread quitter([&] {
        // The task is announced: its transfer starts now or runs already.
        testsupport::WaitUntil([&] { return PendingTasks() == 1 || ended; });
        CVDSignIn::Instance().quitFlag = 1;
    });
    result = 99;
    status = 0;
    one.UploadFileTaskOne(m_folderId, big, &result, &status);
    // Releases the quitter if the upload returned before its task was ever seen; otherwise join
    // would have to sit out the whole wait.
    ended = true;
    quitter.join();
    // A quit is no error: the result is 0 as after a success. Only the status tells them apart,
    // with STATUS_PAUSE set and STATUS_SUCC missing.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status & STATUS_PAUSE, STATUS_PAUSE) << std::hex << status;
    EXPECT_EQ(status & STATUS_SUCC, 0u);
}

TEST_F(VDUploadTest, AtMostFourJobsTransferTheRestQueueAndAQuitGivesEverySlotBack)
{
    // The cut must hit every job and hold it, so that four transfers are under way at the same
    // time. It stays in force until ClearFaults.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/storage/uploadFileServlet", .action = "cut-request", .bytes = 1000, .ms = 3000, .count = 0}));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Start(Root({Write("job" + std::to_string(i) + ".bin", testsupport::RandomBytes(kMiB, 10 + i))})),
                  0);
    // Six jobs for four slots leave two windows with the queue text.
    ASSERT_TRUE(Settle([] {
        int queued = 0;
        for (CCTaskProgressDlg* dlg : ProgressWindows())
            queued += dlg->ShownText("TotalCntSize") == QStringLiteral("正在排队等待上传...") ? 1 : 0;
        return queued == 2;
    }));
    EXPECT_EQ(g_nUploadingJobs.load(), 4);
    // The slots are checked before and after the four tasks appear on the server, so a queued job
    // that slipped in meanwhile would show.
    EXPECT_TRUE(Settle([&] { return PendingTasks() == 4; })) << "four transfer";
    EXPECT_EQ(g_nUploadingJobs.load(), 4);
    // The quit flag cancels the four transfers; the queued two are admitted and stop at once.
    CVDSignIn::Instance().quitFlag = 1;
    ASSERT_TRUE(Settle([] { return CVDUploadFileTask::RunningJobs() == 0; }));
    EXPECT_EQ(g_nUploadingJobs.load(), 0);
    // The count is still 0, which is why the four jobs started below can be awaited as exactly 4.
    EXPECT_EQ(DoneCount(), 0) << "a quit reports nothing";
    for (CCTaskProgressDlg* dlg : ProgressWindows())
        ClickCancel(*dlg);
    // Both have to go before new jobs start: the fault would cut them and the flag would stop
    // them.
    m_cloud.ClearFaults();
    CVDSignIn::Instance().quitFlag = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Start(Root({Write("after" + std::to_string(i) + ".txt", "after " + std::to_string(i))})), 0);
    ASSERT_TRUE(Settle([] { return DoneCount() == 4; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CloudFile("after" + std::to_string(i) + ".txt", m_folderId)["result"].asInt(), 0);
}

TEST_F(VDUploadTest, ACancelAfterTheWindowAdmittedTheJobGivesTheSlotBack)
{
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/storage/uploadFileServlet", .action = "cut-request", .bytes = 1000, .ms = 3000, .count = 0}));
    // Four slots taken elsewhere: the job queues.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(TakeTransferSlot(g_nUploadingJobs));
    ASSERT_EQ(Start(Root({Write("queued.txt", "queued")})), 0);
    // at() throws when no window is there, which fails the test instead of reading past the end.
    CCTaskProgressDlg* dlg = ProgressWindows().at(0);
    ASSERT_TRUE(Settle([&] { return dlg->ShownText("TotalCntSize") == QStringLiteral("正在排队等待上传..."); }));
    // A slot comes free; the window admits the job on its next tick and the person cancels.
    GiveBackTransferSlot(g_nUploadingJobs);
    // Once m_bWaiting is false the job holds a slot, and the cancel falls into the time after
    // admission. Clicking earlier would test leaving the queue instead.
    ASSERT_TRUE(Settle([&] { return !dlg->m_bWaiting; }));
    ClickCancel(*dlg);
    ASSERT_TRUE(Settle([] { return CVDUploadFileTask::RunningJobs() == 0; }));
    // Four taken, one given back makes 3, the admission makes 4 again, and the cancel has to bring
    // it to 3.
    EXPECT_EQ(g_nUploadingJobs.load(), 3) << "the admitted job's slot came back";
    // The test took these slots itself, so it returns them; TearDown expects 0.
    for (int i = 0; i < 3; ++i)
        GiveBackTransferSlot(g_nUploadingJobs);
}

TEST_F(VDUploadTest, NetworkDownAtTheStartOnlyTellsAndNothingToUploadStartsNothing)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
    // With this value the job takes the network as down and returns -10 after telling the person.
    // It has to be set back to 1 before the second Start, or that one could fail for the same
    // reason.
    ASSERT_EQ(key.SetDword("NetStateChange", 0xFFFFFFFFu), plat::kErrorSuccess);
    QString told;
    // Gathers the text of all labels, so the check does not depend on a label's name, and closes
    // the box itself with done(1).
    apptest::ModalAnswer answer({}, [&](QDialog& box) {
        for (QLabel* label : box.findChildren<QLabel*>())
            told += label->text();
        box.done(1);
    });
    EXPECT_EQ(Start(Root({Write("a.txt", "alpha")})), -10);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(told.contains(QStringLiteral("网络不可用，请稍后再试！"))) << told.toStdString();
    EXPECT_TRUE(ProgressWindows().empty());
    EXPECT_EQ(PendingTasks(), 0u) << "nothing announced";
    ASSERT_EQ(key.SetDword("NetStateChange", 1), plat::kErrorSuccess);

    // A root without files or folders gives -1, distinct from the -10 above, and opens no window.
    EXPECT_EQ(Start(Root({})), -1) << "every item was refused by the drop target";
    EXPECT_TRUE(ProgressWindows().empty());
    EXPECT_EQ(CVDUploadFileTask::RunningJobs(), 0);
}

TEST_F(VDUploadTest, AFolderTheServerRefusesEndsTheWalkAndItsReasonEndsTheSummary)
{
    const std::string a = Write("a.txt", "alpha");
    const std::string b = Write("b.txt", "beta");
    // Two folders are needed: the first is refused, the second shows that the walk does not go on
    // to its files.
    const FileTreeNode deep{"", m_dir.File("deep"), {Write("deep/in.txt", "never sent")}, {}};
    const FileTreeNode later{"", m_dir.File("later"), {Write("later/in.txt", "never sent either")}, {}};
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ICatalog", .root = "creatCatalog", .action = "result", .resultCode = 204009403}));
    QString summary;
    QString details;
    apptest::ModalAnswer answer(QStringLiteral("BtnOk"), [&](QDialog& box) {
        summary = box.findChild<QLabel*>(QStringLiteral("UploadRet"))->text();
        details = box.findChild<QPlainTextEdit*>(QStringLiteral("Detail"))->toPlainText();
    });
    ASSERT_EQ(Start(Root({a, b}, {deep, later})), 0);
    ASSERT_TRUE(Settle([] { return DoneCount() == 1; }));
    EXPECT_EQ(g_doneResult, 1);
    // At least three, not exactly: whether the folder after the refused one gets an entry is left
    // open.
    ASSERT_GE(g_doneItems.size(), 3u);
    EXPECT_EQ(g_doneItems[0].errorCode, 0);
    EXPECT_EQ(g_doneItems[1].errorCode, 0);
    // The files of a node come before its folders, so a.txt and b.txt are already through when the
    // refusal arrives, and the folder is reported under its local path with the server's code.
    EXPECT_EQ(g_doneItems[2].localPath, deep.localPath);
    EXPECT_EQ(g_doneItems[2].errorCode, 204009403);
    for (const UploadResultItem& item : g_doneItems)
        EXPECT_EQ(item.localPath.find("/in.txt"), std::string::npos) << "no file below the refused folder";
    // Looked up in the same table as the job's text, which SetUp filled, so the test does not
    // repeat the wording.
    const QString reason = QString::fromStdString(GetErrorCodeText(204009403));
    EXPECT_TRUE(summary.endsWith(reason + QStringLiteral("！"))) << summary.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("文件夹: ") + QString::fromStdString(deep.localPath) +
                                 QStringLiteral(" （原因：") + reason + ")"))
        << details.toStdString();
    EXPECT_NE(CloudFile("in.txt", m_folderId)["result"].asInt(), 0);
    EXPECT_EQ(CloudFile("b.txt", m_folderId)["result"].asInt(), 0);
}

} // namespace
