// XUser's calendar cache and XUploadAndDownload's folder window, as a page uses them, without a cloud:
// which cached archives checkCalendarUpdate keeps, deletes and remembers; readCalendarRawEx handing the
// remembered archive to the page without a download; accounts that are no plain folder name refused
// before anything is made; and openWindowByCatalog handing only an existing folder to the desktop (a
// handler of the test's own takes the desktop's "file" URLs).
#include "CalendarZip.h"
#include "MosselPage.h"
#include "PageCallback.h"

#include "platform/core/Folders.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

class MosselUser : public mosseltest::MosselPage
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MosselPage::SetUp());
        m_user = Service<IXUser>("mossel.XUser.1");
        ASSERT_NE(m_user, nullptr);
    }
    void TearDown() override
    {
        if (m_user) {
            m_user->put_onReadCalendarRaw(nullptr);
            m_user->Release();
        }
        m_page->Release();
        MosselPage::TearDown();
    }

    std::string Cache(const std::string& account) const { return TempFolder() + "/Nimbra/" + account; }
    std::vector<std::string> Names(const std::string& folder) const
    {
        std::vector<std::string> names = plat::Folders::Names(folder);
        std::sort(names.begin(), names.end());
        return names;
    }
    LONG Check(const std::string& account, const std::string& name)
    {
        LONG result = 99;
        EXPECT_EQ(m_user->checkCalendarUpdate(B(account).Get(), B(name).Get(), &result), S_OK);
        return result;
    }
    // readCalendarRawEx with nType 0, and what the page then gets through message 1064.
    std::pair<LONG, std::u16string> Cached(const std::string& account)
    {
        m_user->put_onReadCalendarRaw(m_page);
        const size_t before = m_page->calls.size();
        LONG result = 99;
        EXPECT_EQ(m_user->readCalendarRawEx(B(account).Get(), B("ignored").Get(), 0, B("ignored.zip").Get(),
                                            &result),
                  S_OK);
        EXPECT_EQ(result, 0);
        if (!Pump([&] { return m_page->calls.size() > before; }))
            return {-999, u"<no call>"};
        const std::vector<VARIANT>& args = m_page->calls.back();
        return {args.at(0).lVal, std::u16string(plat::BStrView(args.at(1).bstrVal))};
    }

    IXUser* m_user = nullptr;
    mosseltest::PageCallback* m_page = new mosseltest::PageCallback;
};

TEST_F(MosselUser, CheckKeepsTheNamedArchiveAndDeletesTheOthers)
{
    const std::string cache = Cache("13800000001");
    ASSERT_TRUE(plat::Folders::MakeDirs(cache));
    for (const char* name : {"eventsList1.Nimbra", "eventsList2.Nimbra", "eventsList.Nimbra",
                             "eventslist3.Nimbra", "eventsList4.nimbra", "calendar.zip", "other.Nimbra"})
        testsupport::WriteFile(cache + "/" + name, name);
    ASSERT_TRUE(plat::Folders::MakeDirs(cache + "/eventsListDir.Nimbra"));

    EXPECT_EQ(Check("13800000001", "eventsList2.Nimbra"), 0);
    // Names are compared as they are: other cases do not match the pattern and stay.
    EXPECT_EQ(Names(cache),
              (std::vector<std::string>{"calendar.zip", "eventsList2.Nimbra", "eventsList4.nimbra",
                                        "eventsListDir.Nimbra", "eventslist3.Nimbra", "other.Nimbra"}));
    // The same name again: still current, nothing more goes.
    EXPECT_EQ(Check("13800000001", "eventsList2.Nimbra"), 0);
    // A name differing in letter case is not the archive: it goes.
    EXPECT_EQ(Check("13800000001", "EventsList2.Nimbra"), 1);
    EXPECT_FALSE(fs::exists(cache + "/eventsList2.Nimbra"));
    // The folder of that pattern is neither kept nor deleted.
    EXPECT_TRUE(fs::is_directory(cache + "/eventsListDir.Nimbra"));
}

TEST_F(MosselUser, AFullPathNeverMatchesAndDeletesEveryArchive)
{
    const std::string cache = Cache("13800000002");
    ASSERT_TRUE(plat::Folders::MakeDirs(cache));
    testsupport::WriteFile(cache + "/eventsList1.Nimbra", "1");
    testsupport::WriteFile(cache + "/eventsList2.Nimbra", "2");
    EXPECT_EQ(Check("13800000002", cache + "/eventsList1.Nimbra"), 1);
    EXPECT_TRUE(Names(cache).empty());
    // Nothing matched at all: 1, and the folder stays as it is.
    EXPECT_EQ(Check("13800000002", "eventsList1.Nimbra"), 1);
}

// Without the cache folders, or for an account that is no plain folder name, the answer is 1 and
// nothing is made.
TEST_F(MosselUser, CheckCreatesNothing)
{
    for (const char* account : {"13800000003", "../x", "..", "", "a/b"}) {
        EXPECT_EQ(Check(account, "eventsList1.Nimbra"), 1) << account;
        EXPECT_FALSE(fs::exists(TempFolder() + "/Nimbra")) << account;
    }
    // An account folder of another account's making is no cache of this one.
    ASSERT_TRUE(plat::Folders::MakeDirs(TempFolder() + "/x"));
    testsupport::WriteFile(TempFolder() + "/x/eventsList1.Nimbra", "x");
    EXPECT_EQ(Check("../x", "eventsList1.Nimbra"), 1);
    EXPECT_TRUE(fs::exists(TempFolder() + "/x/eventsList1.Nimbra"));
}

// Both download methods refuse such an account before any folder is made or any request goes out.
TEST_F(MosselUser, DownloadsRefuseAnAccountThatIsNoFolderName)
{
    for (const char* account : {"../x", "..", ".", "", "a/b", "a\x01"}) {
        LONG result = 99;
        EXPECT_EQ(m_user->readCalendarRaw(B(account).Get(), B("1").Get(), &result), S_OK);
        EXPECT_EQ(result, -1) << account;
        result = 99;
        EXPECT_EQ(m_user->readCalendarRawEx(B(account).Get(), B("1").Get(), 1, B("eventsList1.Nimbra").Get(),
                                            &result),
                  S_OK);
        EXPECT_EQ(result, -1) << account;
        result = 99;
        EXPECT_EQ(m_user->readCalendarRawEx(B(account).Get(), B("1").Get(), 0, B("").Get(), &result), S_OK);
        EXPECT_EQ(result, -1) << account;
    }
    EXPECT_FALSE(fs::exists(TempFolder() + "/Nimbra"));
    EXPECT_FALSE(fs::exists(m_dir.File("cache/x")));
}

// The archive's name a page chooses keeps only its last component; one without a plain last
// component is refused.
TEST_F(MosselUser, ANamedDownloadRefusesANameWithoutAPlainLastComponent)
{
    for (const char* name : {"", "..", "a/..", "dir/", "a\\.."}) {
        LONG result = 99;
        EXPECT_EQ(m_user->readCalendarRawEx(B("13800000004").Get(), B("1").Get(), 1, B(name).Get(), &result),
                  S_OK);
        EXPECT_EQ(result, -1) << name;
    }
}

// Before any check there is no remembered archive: the page gets -1 and an empty text at once. After a
// check found the archive, the page gets its document without a download. The cache folders are made
// private to the user.
TEST_F(MosselUser, TheRememberedArchiveReachesThePageWithoutADownload)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(Cached("13800000005"), std::make_pair(LONG{-1}, std::u16string()));
    const std::string cache = Cache("13800000005");
    for (const std::string& folder : {TempFolder() + "/Nimbra", cache}) {
        struct stat st
        {
        };
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    ASSERT_TRUE(mosseltest::WriteZip(cache + "/eventsList7.Nimbra", {{"events.ics", "BEGIN:VCALENDAR\r\n"}}));
    EXPECT_EQ(Check("13800000005", "eventsList7.Nimbra"), 0);
    EXPECT_EQ(Cached("13800000005"), std::make_pair(LONG{0}, std::u16string(u"BEGIN:VCALENDAR\r\n")));
    EXPECT_EQ(testsupport::ReadFile(cache + "/eventsList.xml"), "BEGIN:VCALENDAR\r\n");
    // A check naming another archive deletes this one and forgets it.
    EXPECT_EQ(Check("13800000005", "eventsList8.Nimbra"), 1);
    EXPECT_FALSE(fs::exists(cache + "/eventsList7.Nimbra"));
    EXPECT_EQ(Cached("13800000005"), std::make_pair(LONG{-1}, std::u16string()));
}

// The desktop's opener of "file" URLs, as the test's own: counts the URLs it is handed.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    FolderOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FolderOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class MosselFolderWindow : public mosseltest::MosselPage
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MosselPage::SetUp());
        m_service = Service<IXUploadAndDownload>("mossel.XUploadAndDownload.1");
        ASSERT_NE(m_service, nullptr);
    }
    void TearDown() override
    {
        if (m_service)
            m_service->Release();
        MosselPage::TearDown();
    }
    LONG Open(const std::string& path)
    {
        LONG result = 99;
        EXPECT_EQ(m_service->openWindowByCatalog(B(path).Get(), &result), S_OK);
        return result;
    }

    IXUploadAndDownload* m_service = nullptr;
};

TEST_F(MosselFolderWindow, OnlyAnExistingFolderIsOpened)
{
    FolderOpener opener;
    const std::string file = m_dir.File("run.sh");
    testsupport::WriteFile(file, "#!/bin/sh\n");
    chmod(file.c_str(), 0700);
    const std::string link = m_dir.File("link-to-file");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    for (const std::string& refused : {m_dir.File("missing"), std::string(), file, link,
                                       std::string("https://example.invalid/"), std::string("/dev/null")})
        EXPECT_EQ(Open(refused), -1) << refused;
    EXPECT_TRUE(opener.opened.empty());

    EXPECT_EQ(Open(m_dir.File("Documents")), 0);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(QString::fromStdString(m_dir.File("Documents"))));
}

// Without a desktop to take the request (the test's application has no GUI), the answer is -1.
TEST_F(MosselFolderWindow, ARefusedRequestIsMinusOne)
{
    EXPECT_EQ(Open(m_dir.File("Documents")), -1);
}

} // namespace

#include "MosselUser_test.moc"
