// The drive's download job against the local cloud, as the view, the data object and the copy hook
// start it: a cloud tree arrives whole with its timeline event; a transfer cut short resumes with a
// Range from the working file's length (also past a server that ignores ranges or packs its reply); a
// file that never gets through fails after 15 resumes and is reported; names from the server never
// lead outside the target; an existing file is never overwritten; a cut moves only what arrived; the
// drop folder comes from the report that names the job's own placeholder; four jobs download at once.
#include "vdrive/IVDShellFolder.h"
#include "vdrive/TaskProgressDlg.h"
#include "vdrive/VDAccount.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDDownloadFileTask.h"
#include "vdrive/VDDropFolder.h"
#include "vdrive/VDPidlMgr.h"
#include "vdrive/VDSignIn.h"

#include "inc/http/TaskInfo.h"
#include "inc/server/src/DownloadRecords.h"
#include "inc/server/src/ICatalog.h"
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
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

// Starts real download jobs against a local cloud and judges them by what they leave: files in a
// temporary folder, the requests and ranges the server saw, its timeline events and its recycle
// bin. A job runs on by itself, so a test calls Start(), keeps the Qt event loop turning through
// Settle() or AllEnded(), and then looks. Faults set beforehand cut, delay or pack the server's
// replies; ModalAnswer answers the message boxes. The quit flag, the slot counter, the cache and
// the request hook are shared by all jobs, so TearDown() ends the jobs before it resets them.
constexpr char kUserId[] = "U42";
constexpr char kRoot[] = "00019700101000000001";

// Polls the condition while running the Qt loop by hand. DeferredDelete events are sent explicitly
// because no exec() loop runs here, and processEvents() alone would leave objects released with
// deleteLater() alive.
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
    // A closed window can stay among the top-level widgets until it is deleted, so WindowExists()
    // sorts out those that have ended.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dlg = dynamic_cast<CCTaskProgressDlg*>(window); dlg && dlg->WindowExists())
            windows.push_back(dlg);
    return windows;
}

void ClickCancel(CCTaskProgressDlg& dlg)
{
    if (auto* cancel = dlg.findChild<QPushButton*>(QStringLiteral("CancelBtn")))
        QTest::mouseClick(cancel, Qt::LeftButton);
}

// Letters and digits only: the control route takes the data as a JSON text as it is.
std::string Text(size_t size, unsigned seed)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The standard fixes the output of std::mt19937, so a seed gives the same text everywhere. The
    // plain % below keeps it so; the results of a standard distribution may differ between
    // libraries.
    std::mt19937 random(seed);
    std::string text(size, 'a');
    // sizeof counts the closing null of the literal; the - 1 keeps it out of the text.
    for (char& c : text)
        c = kChars[random() % (sizeof(kChars) - 1)];
    return text;
}

std::string Md5(const std::string& text)
{
    // Goes through a file so that expected and downloaded data are hashed by the same function.
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("t"), text);
    return testsupport::Md5OfFile(dir.File("t"));
}

// Every file below root (relative, "/" for folders) with its content.
std::map<std::string, std::string> LocalTree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        tree[relative + (entry.is_directory() ? "/" : "")] =
            entry.is_directory() ? std::string() : testsupport::ReadFile(entry.path().string());
    }
    return tree;
}

// A selection of absolute lists the test owns.
class Selection
{
public:
    Selection() = default;
    // The destructor frees the lists, so a copy would free them twice.
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection()
    {
        for (PidlListNode& node : m_nodes)
            VDPidlMgr::Delete(node.pidl);
    }
    // Takes over the list. The links are set anew after each addition: with three nodes, 0 points
    // to 1, 1 to 2, and the last keeps its null.
    void Add(LPITEMIDLIST list)
    {
        m_nodes.push_back({nullptr, list});
        for (size_t i = 0; i + 1 < m_nodes.size(); ++i)
            m_nodes[i].next = &m_nodes[i + 1];
    }
    const PidlListNode* First() const { return m_nodes.empty() ? nullptr : &m_nodes[0]; }

private:
    std::deque<PidlListNode> m_nodes;
};

class VDDownloadTest : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        apptest::QtApp();
        const std::string skin = fs::path(LUMENFOLD_MODULE).parent_path() / "VDSkin";
        ASSERT_TRUE(OpenSkinW(skin + "/VDShellSkin.dui", skin + "/VDShellDefault.skn"));
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, m_hives.Path());
        ASSERT_EQ(m_key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
        ASSERT_EQ(m_key.SetString("User_ID", kUserId), plat::kErrorSuccess);
        SetVDSignedInAccount(Account());
        CVDSignIn::Instance().quitFlag = 0;
        // The jobs rely on the windows' own timer here, so it is set to 20 ms to keep the tests
        // short.
        CCTaskProgressDlg::SetTimerInterval(20);
        // The second value bounds how long a drag without a target waits for its drop report; the
        // drop folder test lowers it to 50 to see a job give up.
        CVDDownloadFileTask::SetPauses(10, 5000);
        ASSERT_EQ(CVDCache::GetInstance()->Initialize(VDCACHE_MODE_SYNC, false, "", Account()), VDCACHE_OK);
        // The folder comes with a reference that TearDown() releases after the last job has ended.
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&m_folder)));
        m_target = m_dir.File("target");
        fs::create_directories(m_target);
    }
    void TearDown() override
    {
        // Order matters: the flag and the Cancel clicks make running jobs leave, Settle() waits
        // until none runs, and after that the flag is reset and the hook, the folder, the cache
        // and the skin are taken away.
        CVDSignIn::Instance().quitFlag = 1;
        for (CCTaskProgressDlg* dlg : ProgressWindows())
            ClickCancel(*dlg);
        EXPECT_TRUE(Settle([] { return CVDDownloadFileTask::RunningJobs() == 0; }));
        // One more round after the count has reached 0, so that windows handed to deleteLater()
        // are gone before the skin is freed.
        Settle([] { return true; });
        EXPECT_EQ(g_nRunningDownloads.load(), 0) << "every slot comes back";
        CVDSignIn::Instance().quitFlag = 0;
        CVDDownloadFileTask::SetRequestForTest(nullptr);
        if (m_folder)
            m_folder->Release();
        CVDCache::GetInstance()->Destroy();
        FreeSkin();
        SetVDSignedInAccount("");
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, {});
        SdkCloudTest::TearDown();
    }

    Json::Value Control(const std::string& method, const std::string& path, const Json::Value& body = {})
    {
        const testsupport::HttpReply reply =
            m_cloud.Control(method, path, body.isNull() ? std::string() : testsupport::JsonText(body));
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        return testsupport::ParseJson(reply.body);
    }
    // Returns the id of the new file, or an empty string when the cloud made none.
    std::string PutFile(const std::string& folder, const std::string& name, const std::string& data)
    {
        const std::vector<std::string> ids = m_disk.MakeFiles(Account(), folder, {name}, data);
        return ids.empty() ? std::string() : ids[0];
    }
    // The cloud root's list, a folder below a parent list, a file below it.
    static LPITEMIDLIST Root()
    {
        VDItemFields root;
        root.kind = VDPIDL_SPECIAL;
        root.specialIndex = VDSPECIAL_CLOUD_ROOT;
        return VDPidlMgr::Create(root);
    }
    // The name is decoded from UTF-8, as it may hold Chinese text; the id is widened byte by byte,
    // being ASCII. The parent stays the caller's, and the result is a new list to be freed or
    // given to a Selection.
    static LPITEMIDLIST Child(LPCITEMIDLIST parent, int kind, const std::string& name, const std::string& id,
                              int64_t size = 0)
    {
        const std::u16string name16 = QString::fromStdString(name).toStdU16String();
        const std::u16string id16(id.begin(), id.end());
        VDItemFields fields;
        fields.kind = kind;
        fields.name = name16;
        fields.id = id16;
        fields.size = size;
        LPITEMIDLIST item = VDPidlMgr::Create(fields);
        LPITEMIDLIST list = VDPidlMgr::Concatenate(parent, item);
        VDPidlMgr::Delete(item);
        return list;
    }
    LPITEMIDLIST Folder(const std::string& name, const std::string& id)
    {
        LPITEMIDLIST root = Root();
        LPITEMIDLIST list = Child(root, VDPIDL_CATALOG, name, id);
        VDPidlMgr::Delete(root);
        return list;
    }
    LPITEMIDLIST File(const std::string& name, const std::string& id, int64_t size)
    {
        LPITEMIDLIST root = Root();
        LPITEMIDLIST list = Child(root, VDPIDL_CONTENT, name, id, size);
        VDPidlMgr::Delete(root);
        return list;
    }

    // The tests use mode 0 for a plain download, 2 together with cut = 1 for a cut, and 3 for
    // opening a file. An empty target is replaced with m_target, so a drag, which must start
    // without one, calls StartDownloadServer() directly.
    int Start(const Selection& selection, int mode = 0, const std::string& target = {}, int cut = 0,
              CVDDownloadFileTask** started = nullptr)
    {
        // Nobody here deletes the job: it frees itself on a refusal or at its end, so a pointer
        // handed out through started must not be used after that.
        auto* job = new CVDDownloadFileTask();
        if (started)
            *started = job;
        return job->StartDownloadServer(m_folder, selection.First(), mode, cut, target.empty() ? m_target : target,
                                        {});
    }
    bool AllEnded()
    {
        return Settle([] { return CVDDownloadFileTask::RunningJobs() == 0; });
    }
    // One entry for each request for this content, in the order the server lists them; a request
    // for the whole file gives "".
    std::vector<std::string> Ranges(const std::string& contentId)
    {
        std::vector<std::string> ranges;
        const Json::Value all = Control("GET", "/localcloud/control/downloads/requests");
        for (const Json::Value& seen : all["requests"])
            if (seen["content_id"].asString() == contentId)
                ranges.push_back(seen["range"].asString());
        return ranges;
    }
    size_t Requests() { return Control("GET", "/localcloud/control/downloads/requests")["requests"].size(); }
    std::vector<tagEventInfo> DownloadEvents()
    {
        tagEventRes listed;
        EXPECT_EQ(CIEvent::GetEvents({}, listed, nullptr, nullptr), 0);
        std::vector<tagEventInfo> events;
        for (const tagEventInfo& event : listed.eventList)
            if (event.eventType == 12)
                events.push_back(event);
        return events;
    }
    // Counts the "<obj>" marks; the search goes on one character after each hit until npos ends
    // it.
    static size_t Objects(const std::string& subObjects)
    {
        size_t objects = 0;
        for (size_t at = subObjects.find("<obj>"); at != std::string::npos; at = subObjects.find("<obj>", at + 1))
            ++objects;
        return objects;
    }
    std::set<std::string> BinIds()
    {
        std::set<std::string> ids;
        const Json::Value bin = Control("GET", "/localcloud/control/recyclebin?account=" + Account());
        for (const Json::Value& entry : bin["entries"])
            ids.insert(entry["id"].asString());
        return ids;
    }
    // Looks through the whole temporary folder, so a working file left outside the target is found
    // as well.
    bool NoWorkingFiles()
    {
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path()))
            if (entry.path().extension() == ".tmp")
                return false;
        return true;
    }

    testsupport::TempDir m_dir;
    testsupport::TempDir m_hives;
    plat::RegKey m_key;
    CIVDShellFolder* m_folder = nullptr;
    std::string m_target;
};

TEST_F(VDDownloadTest, ACloudTreeArrivesWholeBesideAnExistingNameWithOneEvent)
{
    const std::string docs = MakeFolder(kRoot, "Docs");
    const std::string sub = MakeFolder(docs, "Sub");
    const std::string empty = MakeFolder(kRoot, "Empty");
    // A folder with nothing in it has to arrive too, here below Docs and with Empty at the top.
    MakeFolder(docs, "Hollow");
    const std::string one = Text(150000, 1), two = Text(10, 2), three = Text(70000, 3), a = Text(300, 4);
    PutFile(docs, "one.txt", one);
    PutFile(docs, "two.bin", two);
    PutFile(sub, "three.txt", three);
    const std::string aId = PutFile(kRoot, "a.txt", a);
    testsupport::WriteFile(m_target + "/a.txt", "mine");

    Selection selection;
    selection.Add(Folder("Docs", docs));
    selection.Add(File("a.txt", aId, static_cast<int64_t>(a.size())));
    selection.Add(Folder("Empty", empty));
    ASSERT_EQ(Start(selection), 0);
    ASSERT_TRUE(AllEnded());

    const std::map<std::string, std::string> expected = {{"Docs/", ""},
                                                         {"Docs/one.txt", one},
                                                         {"Docs/two.bin", two},
                                                         {"Docs/Sub/", ""},
                                                         {"Docs/Sub/three.txt", three},
                                                         {"Docs/Hollow/", ""},
                                                         {"a.txt", "mine"},
                                                         {"a (1).txt", a},
                                                         {"Empty/", ""}};
    const auto tree = LocalTree(m_target);
    // Equal sizes, with each expected name found below, mean that nothing extra was left either.
    ASSERT_EQ(tree.size(), expected.size());
    for (const auto& [name, content] : expected) {
        ASSERT_EQ(tree.count(name), 1u) << name;
        // Hashes are compared instead of the texts, so a failure does not print 150000 characters.
        EXPECT_EQ(Md5(tree.at(name)), Md5(content)) << name;
    }
    EXPECT_TRUE(NoWorkingFiles());

    std::vector<tagEventInfo> events;
    // The event may reach the server after the job has ended, so it is polled for; the assignment
    // inside the condition keeps the last list for the checks.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !(events = DownloadEvents()).empty(); }));
    ASSERT_EQ(events.size(), 1u);
    // The event counts the 3 selected entries, not what lies below them, and it names a.txt as in
    // the cloud although the file was saved as "a (1).txt".
    EXPECT_EQ(events[0].objectNum, 3);
    EXPECT_EQ(Objects(events[0].subObjects), 3u) << events[0].subObjects;
    EXPECT_EQ(events[0].subObjects.rfind("<obj>Docs|2|" + docs + "||", 0), 0u) << events[0].subObjects;
    EXPECT_NE(events[0].subObjects.find("<obj>a.txt|1|" + aId + "||"), std::string::npos);
    EXPECT_EQ(events[0].space, std::string(kUserId) + "00019700101000000001");
}

TEST_F(VDDownloadTest, ALoneFileReportsNoEventAndNineItemsReportEight)
{
    const std::string lone = PutFile(kRoot, "lone.txt", "by itself");
    {
        Selection selection;
        selection.Add(File("lone.txt", lone, 9));
        ASSERT_EQ(Start(selection), 0);
        ASSERT_TRUE(AllEnded());
    }
    EXPECT_EQ(testsupport::ReadFile(m_target + "/lone.txt"), "by itself");
    EXPECT_TRUE(DownloadEvents().empty());

    Selection nine;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "n" + std::to_string(i) + ".txt";
        // "nine 0" to "nine 8" are 6 bytes each, the size given to the item.
        nine.Add(File(name, PutFile(kRoot, name, "nine " + std::to_string(i)), 6));
    }
    const std::string target = m_dir.File("nine");
    fs::create_directories(target);
    ASSERT_EQ(Start(nine, 0, target), 0);
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(LocalTree(target).size(), 9u);
    std::vector<tagEventInfo> events;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !(events = DownloadEvents()).empty(); }));
    // One event in total also shows that lone.txt did not report one later.
    ASSERT_EQ(events.size(), 1u);
    // Nine files arrive but the event names eight: n0 to n7 are in, and n8, the ninth, is left
    // out.
    EXPECT_EQ(events[0].objectNum, 8);
    EXPECT_EQ(Objects(events[0].subObjects), 8u);
    EXPECT_EQ(events[0].subObjects.find("n8.txt"), std::string::npos);
}

// A transfer the server cuts is resumed from the working file's length up to the last byte; the retry's
// reply may come whole (a server that ignores ranges), and a first reply comes packed when the server
// compresses (the local cloud packs a whole file for a client that accepts gzip, so a cut first reply
// leaves as many bytes as could be unpacked).
TEST_F(VDDownloadTest, ACutTransferResumesFromTheWorkingFilesLengthWhateverTheServerAnswers)
{
    struct Case
    {
        const char* name;
        std::vector<testsupport::FaultSpec> faults;
        // How many requests the server must see: 2 when a resume follows the cut, 1 when the first
        // reply is enough.
        size_t requests;
    };
    const std::string path = "/storage/downloadFileServlet";
    // In the second case skip = 1 lets the first request pass that fault, so it meets the resume,
    // which then gets the whole file instead of the range it asked for.
    const std::vector<Case> cases = {
        {"cut", {{.path = path, .action = "cut", .bytes = 100000}}, 2},
        {"cut, then the whole file",
         {{.path = path, .action = "cut", .bytes = 100000}, {.path = path, .action = "ignore-range", .skip = 1}},
         2},
        {"packed by a server that ignores the range too", {{.path = path, .action = "gzip"}}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "big" + std::to_string(n) + ".txt";
        // n went into the name above before it is raised here, so each case has a name and a seed
        // of its own.
        const std::string data = Text(300000, 10 + n++);
        const std::string id = PutFile(kRoot, name, data);
        for (const testsupport::FaultSpec& fault : c.faults)
            ASSERT_TRUE(m_cloud.Fault(fault));
        Selection selection;
        selection.Add(File(name, id, static_cast<int64_t>(data.size())));
        ASSERT_EQ(Start(selection), 0);
        ASSERT_TRUE(AllEnded());
        // Faults left over would hit the next case.
        m_cloud.ClearFaults();
        EXPECT_EQ(testsupport::Md5OfFile(m_target + "/" + name), Md5(data));
        const std::vector<std::string> ranges = Ranges(id);
        ASSERT_EQ(ranges.size(), c.requests);
        EXPECT_EQ(ranges[0], "") << "the first request asks for the whole file";
        if (ranges.size() > 1) {
            const std::string& resumed = ranges[1];
            ASSERT_EQ(resumed.rfind("bytes=", 0), 0u) << resumed;
            // substr(6) drops "bytes=" and stoull() stops at the "-". Where the resume starts
            // depends on how much reached the working file, so just its limits are checked; the
            // end must be the last byte, 300000 - 1 = 299999.
            const unsigned long long start = std::stoull(resumed.substr(6));
            EXPECT_GT(start, 0u);
            EXPECT_LT(start, data.size());
            EXPECT_EQ(resumed, "bytes=" + std::to_string(start) + "-299999");
        }
        EXPECT_TRUE(NoWorkingFiles());
    }
}

int g_fakeCalls = 0;
std::string g_fakeHeader;
std::string g_fakeParams[6];
std::string g_fakeVersion;

// Takes the place of the network call: notes what was asked, then marks the transfer as done and
// wakes the waiter. The status comes before Notify(), so that a woken job finds it final.
int FakeRequest(const DOWNLOADPARA& param, tagTaskInfo* task)
{
    ++g_fakeCalls;
    g_fakeHeader = task->strHeader;
    for (int i = 0; i < 6; ++i)
        g_fakeParams[i] = task->headerParam[i];
    g_fakeVersion = param.fileVersion;
    task->SetStatus(STATUS_SUCC | STATUS_DOWNLOAD);
    task->Notify();
    return 0;
}

TEST_F(VDDownloadTest, AResumeAsksFromTheLocalLengthInSixtyFourBitsAndAWholeFileNeedsNoRequest)
{
    CVDDownloadFileTask::SetRequestForTest(&FakeRequest);
    g_fakeCalls = 0;
    CCTaskProgressDlg dlg(1, 0);
    CVDDownloadFileTask job;
    const std::string working = m_dir.File("huge.bin.tmp");
    {
        testsupport::WriteFile(working, "");
        // 4500000000 lies above 4294967296, where 32 bits end. Setting the length writes no data,
        // so the test does not have to fill gigabytes.
        fs::resize_file(working, 4500000000ull); // sparse
    }
    tagResumeInfo info;
    info.account = Account();
    info.workingPath = working;
    info.contentId = "c1";
    // 5 << 30 is 5368709120, so the range must end at 5368709119; the ull keeps the shift from
    // overflowing an int.
    info.size = 5ull << 30;
    ASSERT_TRUE(job.ResumeDownloadFile(info, &dlg));
    EXPECT_EQ(g_fakeCalls, 1);
    EXPECT_NE(g_fakeHeader.find("Range: bytes=4500000000-5368709119\r\n"), std::string::npos) << g_fakeHeader;
    EXPECT_EQ(g_fakeParams[2], "4500000000");
    EXPECT_EQ(g_fakeParams[3], "5368709119");
    EXPECT_EQ(g_fakeVersion, "-1");
    ASSERT_TRUE(dlg.Task());
    {
        std::lock_guard lock(dlg.Task()->csProgress);
        // Progress starts from the bytes that are already on the disk, not from 0.
        EXPECT_EQ(dlg.Task()->ullDoneSize, 4500000000ull);
    }

    // A working file of full length counts as complete without a request.
    g_fakeCalls = 0;
    fs::resize_file(working, 5ull << 30);
    EXPECT_TRUE(CVDDownloadFileTask::AlreadyDownloadFileSucc(info));
    EXPECT_EQ(job.DoResumeDownload(info, &dlg), 1);
    EXPECT_EQ(g_fakeCalls, 0);
    fs::remove(working);
}

TEST_F(VDDownloadTest, FifteenFailedResumesFailTheFileReportItAndRemoveItsWorkingFile)
{
    const std::string stuck = Text(5000, 20), next = Text(700, 21);
    const std::string stuckId = PutFile(kRoot, "stuck.txt", stuck);
    const std::string nextId = PutFile(kRoot, "next.txt", next);
    // The 16 cut replies are the first request and its 15 resumes, all spent on stuck.txt.
    // next.txt is then served normally, which shows that one failed file does not stop the job.
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "cut", .bytes = 10, .count = 16}));
    QString summary, details;
    // The texts are read inside the handler, while the box is still open and before BtnOk is
    // pressed.
    apptest::ModalAnswer answer(QStringLiteral("BtnOk"), [&](QDialog& box) {
        summary = box.findChild<QLabel*>(QStringLiteral("UploadRet"))->text();
        details = box.findChild<QPlainTextEdit*>(QStringLiteral("Detail"))->toPlainText();
    });
    Selection selection;
    selection.Add(File("stuck.txt", stuckId, static_cast<int64_t>(stuck.size())));
    selection.Add(File("next.txt", nextId, static_cast<int64_t>(next.size())));
    ASSERT_EQ(Start(selection), 0);
    ASSERT_TRUE(AllEnded());
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(summary, QStringLiteral("共有1文件下载失败！"));
    EXPECT_TRUE(details.contains(QStringLiteral("/stuck.txt"))) << details.toStdString();
    EXPECT_EQ(Ranges(stuckId).size(), 16u) << "the first request and 15 resumes";
    EXPECT_FALSE(fs::exists(m_target + "/stuck.txt"));
    EXPECT_TRUE(NoWorkingFiles());
    EXPECT_EQ(testsupport::ReadFile(m_target + "/next.txt"), next);
}

TEST_F(VDDownloadTest, WithTheNetworkDownTheJobOnlyTellsAndNoRequestLeaves)
{
    ASSERT_EQ(m_key.SetDword("NetStateChange", 0xFFFFFFFFu), plat::kErrorSuccess);
    const std::string id = PutFile(kRoot, "a.txt", "alpha");
    QString told;
    apptest::ModalAnswer answer({}, [&](QDialog& box) {
        for (QLabel* label : box.findChildren<QLabel*>())
            told += label->text();
        // No button name was given to ModalAnswer, so the handler has to close the box itself.
        box.done(1);
    });
    Selection selection;
    selection.Add(File("a.txt", id, 5));
    ASSERT_EQ(Start(selection), 0);
    ASSERT_TRUE(AllEnded());
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(told.contains(QStringLiteral("网络不可用，请稍后再试！"))) << told.toStdString();
    EXPECT_EQ(Requests(), 0u);
    EXPECT_TRUE(LocalTree(m_target).empty());
    ASSERT_EQ(m_key.SetDword("NetStateChange", 1), plat::kErrorSuccess);
}

TEST_F(VDDownloadTest, AJobThatCannotRunIsDeletedAtOnceAndStartsNothing)
{
    const std::string id = PutFile(kRoot, "a.txt", "alpha");
    Selection selection;
    selection.Add(File("a.txt", id, 5));
    // One condition fails at a time: no folder, no selection, then the quit flag set. Each gives
    // -1, and the job has already freed itself when the call returns, so the test must not delete
    // it.
    auto* noFolder = new CVDDownloadFileTask();
    EXPECT_EQ(noFolder->StartDownloadServer(nullptr, selection.First(), 0, 0, m_target, {}), -1);
    auto* noSelection = new CVDDownloadFileTask();
    EXPECT_EQ(noSelection->StartDownloadServer(m_folder, nullptr, 0, 0, m_target, {}), -1);
    CVDSignIn::Instance().quitFlag = 1;
    EXPECT_EQ(Start(selection), -1);
    CVDSignIn::Instance().quitFlag = 0;
    EXPECT_EQ(CVDDownloadFileTask::RunningJobs(), 0);
    EXPECT_TRUE(ProgressWindows().empty());
    EXPECT_EQ(Requests(), 0u);
    EXPECT_TRUE(LocalTree(m_target).empty());
}

// Names from a listing: only plain names become local names, and nothing lands outside the target.
TEST_F(VDDownloadTest, ServerNamesThatAreNoPlainNamesCreateNothingOutsideTheTarget)
{
    const std::string outside = m_dir.File("outside");
    const std::string target = m_dir.File("outside/target");
    // The target lies one level inside "outside", so whatever a name such as ".." created there
    // would show up in LocalTree(outside).
    fs::create_directories(target);
    CVDDownloadFileTask job;
    job.SetDownloadDirForTest(target, 0, nullptr);
    tagGetDiskRet listing;
    for (const char* name : {"..", "a/b", "/etc/x", ".", "ok.txt", "line\nbreak"}) {
        tagContentInfo file;
        file.contentName = name;
        file.contentID = std::string("id-") + name;
        file.contentSize = "1";
        listing.contentList.push_back(file);
    }
    for (const char* name : {"..", "/tmp", "sub/dir"}) {
        tagCatalogInfo folder;
        folder.catalogName = name;
        folder.catalogID = "cat";
        listing.catalogList.push_back(folder);
    }
    job.TraversalFileTree(listing, target, "Brindle云盘/X", "", nullptr, 0);
    // Of six files and three folders just ok.txt is taken. The traversal lists it without creating
    // it, which is why the tree below holds nothing but target/.
    ASSERT_EQ(job.Items().size(), 1u);
    EXPECT_EQ(job.Items()[0].finalPath, target + "/ok.txt");
    EXPECT_EQ(LocalTree(outside), (std::map<std::string, std::string>{{"target/", ""}}));

    struct Case
    {
        std::string name;
        bool accepted;
    };
    for (const Case& c : std::vector<Case>{{"a.txt", true}, {"..", false}, {".", false}, {"a/b", false},
                                           {"/etc/x", false}, {"", false}, {"tab\tname", false}, {"中文.doc", true}})
        EXPECT_EQ(!CVDDownloadFileTask::ChildPath(target, c.name).empty(), c.accepted) << c.name;
    // A link in the name's place leads elsewhere: refused.
    fs::create_symlink(outside, target + "/link");
    // "link" is a plain name by itself; it is refused for what is on the disk, a link that leads
    // out of the target.
    EXPECT_TRUE(CVDDownloadFileTask::ChildPath(target, "link").empty());
}

TEST_F(VDDownloadTest, SwitchToNoSameNameNumbersBeforeTheExtension)
{
    // The folder's own name has a dot, so for "noext" the number must go to the end and not before
    // ".d": the extension is looked for in the last part of the path.
    const std::string dir = m_dir.File("names.d");
    fs::create_directories(dir);
    testsupport::WriteFile(dir + "/a.txt", "1");
    testsupport::WriteFile(dir + "/a (1).txt", "2");
    testsupport::WriteFile(dir + "/noext", "3");
    // a.txt and a (1).txt are both taken, so 2 is the first free number.
    EXPECT_EQ(CVDDownloadFileTask::SwitchToNoSameName(dir + "/a.txt"), dir + "/a (2).txt");
    EXPECT_EQ(CVDDownloadFileTask::SwitchToNoSameName(dir + "/noext"), dir + "/noext (1)");
    EXPECT_EQ(CVDDownloadFileTask::SwitchToNoSameName(dir + "/free.txt"), dir + "/free.txt");
}

TEST_F(VDDownloadTest, AFileThatTookTheFinalNameMeanwhileIsKeptAndTheDownloadGoesBesideIt)
{
    const std::string id = PutFile(kRoot, "late.txt", "from the cloud");
    // The reply is held back 1500 ms, which leaves time to put a file under the final name while
    // the transfer is under way.
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "delay", .ms = 1500}));
    QString told;
    apptest::ModalAnswer answer(QStringLiteral("BtnOk"), [&](QDialog& box) {
        for (QLabel* label : box.findChildren<QLabel*>())
            told += label->text();
    });
    Selection selection;
    selection.Add(File("late.txt", id, 14));
    ASSERT_EQ(Start(selection), 0);
    // Once the working file is there the final name has been chosen, so the file written next
    // comes too late for that choice and must be noticed when the download is put in place.
    ASSERT_TRUE(Settle([&] { return fs::exists(m_target + "/late.txt.tmp"); }));
    testsupport::WriteFile(m_target + "/late.txt", "the user's own");
    ASSERT_TRUE(AllEnded());
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(told.contains(QStringLiteral("的同名文件已存在！"))) << told.toStdString();
    EXPECT_EQ(testsupport::ReadFile(m_target + "/late.txt"), "the user's own");
    EXPECT_EQ(testsupport::ReadFile(m_target + "/late (1).txt"), "from the cloud");
    EXPECT_TRUE(NoWorkingFiles());
}

TEST_F(VDDownloadTest, ACutMovesOnlyWhatArrivedToTheRecycleBinAndACancelledCutMovesNothing)
{
    const std::string good = PutFile(kRoot, "good.txt", "arrives");
    const std::string bad = PutFile(kRoot, "bad.txt", Text(3000, 30));
    const std::string folder = MakeFolder(kRoot, "Whole");
    const std::string inside = PutFile(folder, "in.txt", "inside");
    // The first two requests pass (good.txt, then Whole's in.txt); bad.txt never gets through.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/storage/downloadFileServlet", .action = "cut", .bytes = 10, .count = 16, .skip = 2}));
    // Some text is put there first, so that a clipboard emptied by the cut can be told from one
    // that was empty all along.
    QApplication::clipboard()->setText("cut items");
    apptest::ModalAnswer answer(QStringLiteral("BtnOk"));
    Selection selection;
    selection.Add(File("good.txt", good, 7));
    selection.Add(Folder("Whole", folder));
    selection.Add(File("bad.txt", bad, 3000));
    ASSERT_EQ(Start(selection, 2, {}, 1), 0);
    ASSERT_TRUE(AllEnded());
    EXPECT_TRUE(answer.Answered());
    // The folder goes to the bin as one entry, without another for in.txt; bad.txt failed and
    // stays in the cloud.
    EXPECT_EQ(BinIds(), (std::set<std::string>{good, folder}));
    EXPECT_EQ(testsupport::ReadFile(m_target + "/Whole/in.txt"), "inside");
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    m_cloud.ClearFaults();

    // A cut cancelled during its transfer: nothing leaves the cloud.
    const std::string slow = PutFile(kRoot, "slow.txt", Text(2000, 31));
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "delay", .ms = 3000, .count = 0}));
    Selection second;
    second.Add(File("slow.txt", slow, 2000));
    const std::string other = m_dir.File("other");
    fs::create_directories(other);
    ASSERT_EQ(Start(second, 2, other, 1), 0);
    // Task() is set once a transfer is attached, so the Cancel click falls into the transfer
    // itself and not before it.
    ASSERT_TRUE(Settle([] { return ProgressWindows().size() == 1 && ProgressWindows()[0]->Task(); }));
    ClickCancel(*ProgressWindows()[0]);
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(BinIds().count(slow), 0u);
    EXPECT_TRUE(LocalTree(other).empty());
}

TEST_F(VDDownloadTest, TheDropFolderIsTheOneTheJobsOwnPlaceholderWasReportedIn)
{
    const std::string id = PutFile(kRoot, "dragged.txt", "dragged");
    auto drag = [&](std::string* placeholder) {
        auto* job = new CVDDownloadFileTask();
        *placeholder = job->DropPlaceholder();
        // The selection goes at the end of the lambda while the job still waits for its drop
        // folder, so the job must have its own copy of the lists by then.
        Selection selection;
        selection.Add(File("dragged.txt", id, 7));
        // No target is given: the job has to learn its folder from SetDownLoadDir(), called with
        // its placeholder's path.
        return job->StartDownloadServer(m_folder, selection.First(), 0, 0, {}, {});
    };
    const std::string a = m_dir.File("a"), b = m_dir.File("b"), late = m_dir.File("late");
    for (const std::string& dir : {a, b, late})
        fs::create_directories(dir);

    // Two overlapping drags, reported in the other order: each downloads into its own folder.
    std::string first, second;
    ASSERT_EQ(drag(&first), 0);
    ASSERT_EQ(drag(&second), 0);
    ASSERT_NE(first, second);
    EXPECT_EQ(first.rfind(vddrop::kPlaceholderName), first.size() - std::string(vddrop::kPlaceholderName).size());
    EXPECT_TRUE(vddrop::SetDownLoadDir(second, b + "/$$LumenfoldDownload"));
    EXPECT_TRUE(vddrop::SetDownLoadDir(first, a + "/$$LumenfoldDownload"));
    // A source path that is no job's placeholder gives false, which leaves the copy to go its
    // normal way.
    EXPECT_FALSE(vddrop::SetDownLoadDir(m_dir.File("elsewhere"), a + "/x")) << "an ordinary copy";
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(LocalTree(a), (std::map<std::string, std::string>{{"dragged.txt", "dragged"}}));
    EXPECT_EQ(LocalTree(b), (std::map<std::string, std::string>{{"dragged.txt", "dragged"}}));
    EXPECT_FALSE(fs::exists(first)) << "a job's placeholder goes with it";

    // A report after its job gave up steers nothing.
    CVDDownloadFileTask::SetPauses(10, 50);
    std::string gaveUp;
    ASSERT_EQ(drag(&gaveUp), 0);
    ASSERT_TRUE(AllEnded());
    // The path still counts as a placeholder after its job has ended, so the result is true; the
    // folder reported with it must not be kept for the next job.
    EXPECT_TRUE(vddrop::SetDownLoadDir(gaveUp, late + "/$$LumenfoldDownload")) << "still refused as a copy";
    CVDDownloadFileTask::SetPauses(10, 5000);
    std::string next;
    ASSERT_EQ(drag(&next), 0);
    const std::string c = m_dir.File("c");
    fs::create_directories(c);
    EXPECT_TRUE(vddrop::SetDownLoadDir(next, c + "/$$LumenfoldDownload"));
    ASSERT_TRUE(AllEnded());
    EXPECT_TRUE(LocalTree(late).empty());
    EXPECT_EQ(LocalTree(c).size(), 1u);
}

TEST_F(VDDownloadTest, FourJobsDownloadAtOnceAndTheFifthQueuesUntilOneEnds)
{
    // count = 4 delays the first four requests, so their jobs keep their slots for 3 seconds while
    // the fifth is started.
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "delay", .ms = 3000, .count = 4}));
    std::vector<std::string> targets;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "job" + std::to_string(i) + ".txt";
        const std::string id = PutFile(kRoot, name, "job " + std::to_string(i));
        Selection selection;
        selection.Add(File(name, id, 5));
        targets.push_back(m_dir.File("t" + std::to_string(i)));
        fs::create_directories(targets.back());
        ASSERT_EQ(Start(selection, 0, targets.back()), 0);
        // The fifth job is started once all four slots are taken; otherwise it could get one ahead
        // of an earlier job.
        if (i == 3)
            ASSERT_TRUE(Settle([] { return g_nRunningDownloads.load() == 4; }));
    }
    ASSERT_TRUE(Settle([] {
        int queued = 0;
        for (CCTaskProgressDlg* dlg : ProgressWindows())
            queued += dlg->ShownText("TotalCntSize") == QStringLiteral("正在排队等待下载...") ? 1 : 0;
        return queued == 1;
    }));
    EXPECT_EQ(g_nRunningDownloads.load(), 4);
    ASSERT_TRUE(AllEnded());
    for (const std::string& target : targets)
        EXPECT_EQ(LocalTree(target).size(), 1u) << target;
}

TEST_F(VDDownloadTest, OpeningKeepsAnEarlierCopyAsideAndTheSameFileOpensOnlyOnceAtATime)
{
    const std::string open = m_dir.File("open");
    fs::create_directories(open);
    const std::string id = PutFile(kRoot, "doc.txt", "from the cloud");
    const std::string emptyId = PutFile(kRoot, "empty.txt", "");
    testsupport::WriteFile(open + "/doc.txt", "edited before");
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "delay", .ms = 1500}));
    Selection doc;
    doc.Add(File("doc.txt", id, 14));
    QString kept;
    {
        apptest::ModalAnswer answer(QStringLiteral("BtnOk"), [&](QDialog& box) {
            for (QLabel* label : box.findChildren<QLabel*>())
                kept += label->text();
        });
        ASSERT_EQ(Start(doc, 3, open), 0);
        // Waits for the message alone and not for the end of the job: the second Start() below
        // needs the first opening still running, held by the delayed reply.
        ASSERT_TRUE(Settle([&] { return answer.Answered(); }));
    }
    EXPECT_TRUE(kept.contains(QString::fromStdString(open + "/doc (1).txt"))) << kept.toStdString();
    // The same file asked again while the first opening runs: told, nothing else.
    QString busy;
    {
        apptest::ModalAnswer answer(QStringLiteral("BtnOk"), [&](QDialog& box) {
            for (QLabel* label : box.findChildren<QLabel*>())
                busy += label->text();
        });
        // Start() gives 0 here as well: the refusal comes as a message box and not as the result
        // of the call.
        ASSERT_EQ(Start(doc, 3, open), 0);
        ASSERT_TRUE(Settle([&] { return answer.Answered(); }));
    }
    EXPECT_TRUE(busy.contains(QStringLiteral("文件  doc.txt  正在处理或已打开, 请稍后再试"))) << busy.toStdString();
    ASSERT_TRUE(AllEnded());
    EXPECT_EQ(testsupport::ReadFile(open + "/doc.txt"), "from the cloud");
    EXPECT_EQ(testsupport::ReadFile(open + "/doc (1).txt"), "edited before");

    // Once ended it opens again; the copy there is the one downloaded, unchanged: replaced without a
    // word. An empty cloud file opens as an empty file.
    ASSERT_EQ(Start(doc, 3, open), 0);
    ASSERT_TRUE(AllEnded());
    // Two files as before: the unchanged copy was replaced, so no "doc (2).txt" appeared.
    EXPECT_EQ(LocalTree(open).size(), 2u);
    EXPECT_EQ(testsupport::ReadFile(open + "/doc.txt"), "from the cloud");
    Selection empty;
    empty.Add(File("empty.txt", emptyId, 0));
    ASSERT_EQ(Start(empty, 3, open), 0);
    ASSERT_TRUE(AllEnded());
    EXPECT_TRUE(fs::exists(open + "/empty.txt"));
    EXPECT_EQ(fs::file_size(open + "/empty.txt"), 0u);
    EXPECT_TRUE(NoWorkingFiles());
}

} // namespace
