// The calendar archive reader of message 1064: what the page gets for each kind of archive a download
// can leave (its first entry under any name, an empty one, no archive, a damaged one, one that inflates
// past the bound), and that the document lands only as "eventsList.xml" beside the archive, whole or not
// at all. The last test takes the road through the proxy, with the module's XUser as the page's service.
#include "CalendarZip.h"
#include "MosselFixture.h"
#include "PageCallback.h"

#include "automation/CalendarArchive.h"
#include "automation/ResultDelivery.h"
#include "automation/UICallProxy.h"
#include "inc/server/src/DownloadRecords.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"

#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

using mosseltest::WriteZip;
using mosseltest::ZipEntries;

// A calendar whose text is outside GBK and Latin-1 alike: it must reach the page unchanged.
const std::string kCalendar =
    "BEGIN:VCALENDAR\r\nSUMMARY:\xE5\x91\xA8\xE4\xBC\x9A \xF0\x9F\x93\x85 caf\xC3\xA9\r\n"
    "END:VCALENDAR\r\n";
const std::u16string kCalendarText =
    u"BEGIN:VCALENDAR\r\nSUMMARY:\u5468\u4F1A \U0001F4C5 caf\u00E9\r\nEND:VCALENDAR\r\n";

class CalendarArchive : public ::testing::Test
{
protected:
    std::string Archive(const ZipEntries& entries)
    {
        const std::string path = m_dir.File("calendar.zip");
        EXPECT_TRUE(WriteZip(path, entries));
        return path;
    }
    std::string Document() const { return m_dir.File("eventsList.xml"); }
    // The folder's names besides the archive: only the document, or nothing.
    std::vector<std::string> Others() const
    {
        std::vector<std::string> names = plat::Folders::Names(m_dir.Path());
        names.erase(std::remove(names.begin(), names.end(), "calendar.zip"), names.end());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir m_dir;
};

TEST_F(CalendarArchive, TheFirstEntryWhateverItsNameIsTheDocument)
{
    struct Case
    {
        const char* label;
        ZipEntries entries;
        std::string text; // UTF-8
    } cases[] = {
        {"the usual name", {{"eventsList.xml", kCalendar}}, kCalendar},
        {"another name, a second entry", {{"cal/2025.ics", "first"}, {"eventsList.xml", "second"}}, "first"},
        {"a name that climbs", {{"../../escaped.xml", "inside"}}, "inside"},
        {"exactly one piece", {{"e.xml", std::string(4096, 'a')}}, std::string(4096, 'a')},
        {"one byte past a piece", {{"e.xml", std::string(4097, 'b')}}, std::string(4097, 'b')},
        {"two pieces", {{"e.xml", std::string(8192, 'c')}}, std::string(8192, 'c')},
        {"an empty document", {{"e.xml", ""}}, ""},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string archive = dir.File("calendar.zip");
        ASSERT_TRUE(WriteZip(archive, c.entries)) << c.label;
        const mossel::CalendarText got = mossel::ReadCalendarArchive(0, archive);
        EXPECT_EQ(got.result, 0) << c.label;
        EXPECT_TRUE(got.text == plat::TextCodec::Utf8ToUtf16(c.text)) << c.label;
        EXPECT_EQ(testsupport::ReadFile(dir.File("eventsList.xml")), c.text) << c.label;
        std::vector<std::string> names = plat::Folders::Names(dir.Path());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"calendar.zip", "eventsList.xml"})) << c.label;
    }
}

// The document goes from UTF-8 to UTF-16 in one step: no character is lost to a narrower code page.
TEST_F(CalendarArchive, TextOutsideTheSystemCodePageArrivesWhole)
{
    const mossel::CalendarText got = mossel::ReadCalendarArchive(0, Archive({{"eventsList.xml", kCalendar}}));
    EXPECT_EQ(got.result, 0);
    EXPECT_TRUE(got.text == kCalendarText);
}

TEST_F(CalendarArchive, ADocumentOfThatNameIsReplaced)
{
    testsupport::WriteFile(Document(), std::string(10000, 'o'));
    const mossel::CalendarText got = mossel::ReadCalendarArchive(0, Archive({{"x", "new"}}));
    EXPECT_EQ(got.result, 0);
    EXPECT_TRUE(got.text == u"new");
    EXPECT_EQ(testsupport::ReadFile(Document()), "new");
}

// Every failure is -1 with an empty text (an archive without entries or a damaged one too: none is
// reported as a success), and none leaves a document or a piece of one.
TEST_F(CalendarArchive, NoDocumentIsMinusOneAndLeavesNothing)
{
    const std::string good = Archive({{"eventsList.xml", kCalendar}});
    const std::string bytes = testsupport::ReadFile(good);
    ASSERT_GT(bytes.size(), 60u);
    // The local header's CRC (offset 14) no longer agrees with the central directory's.
    std::string badHeader = bytes;
    badHeader[14] = static_cast<char>(badHeader[14] ^ 0x5A);
    // A byte of the packed data changed: the entry inflates wrongly or not at all.
    std::string badData = bytes;
    const size_t data = 30 + static_cast<unsigned char>(bytes[26]) + static_cast<unsigned char>(bytes[28]);
    badData[data + 5] = static_cast<char>(badData[data + 5] ^ 0x5A);
    struct Case
    {
        const char* label;
        int code;
        std::string archive;
    } cases[] = {
        {"a failed download", -1, good},
        {"another failure code", 28, good},
        {"no archive", 0, m_dir.File("missing.zip")},
        {"an empty path", 0, ""},
        {"not an archive", 0, m_dir.File("text.zip")},
        {"no entries", 0, m_dir.File("empty.zip")},
        {"a damaged header", 0, m_dir.File("header.zip")},
        {"damaged data", 0, m_dir.File("data.zip")},
        {"a folder", 0, m_dir.Path()},
    };
    testsupport::WriteFile(m_dir.File("text.zip"), "BEGIN:VCALENDAR");
    ASSERT_TRUE(WriteZip(m_dir.File("empty.zip"), {}));
    testsupport::WriteFile(m_dir.File("header.zip"), badHeader);
    testsupport::WriteFile(m_dir.File("data.zip"), badData);
    for (const Case& c : cases) {
        const mossel::CalendarText got = mossel::ReadCalendarArchive(c.code, c.archive);
        EXPECT_EQ(got.result, -1) << c.label;
        EXPECT_TRUE(got.text.empty()) << c.label;
        EXPECT_FALSE(std::filesystem::exists(Document())) << c.label;
    }
    std::vector<std::string> names = plat::Folders::Names(m_dir.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"calendar.zip", "data.zip", "empty.zip", "header.zip", "text.zip"}));
}

// A document that inflates past the bound is refused while it is inflated, and an older document of
// that name stays as it was.
TEST_F(CalendarArchive, ADocumentPastTheBoundIsRefused)
{
    testsupport::WriteFile(Document(), "older");
    const std::string archive = Archive({{"eventsList.xml", std::string(5000, 'z')}});
    const mossel::CalendarText refused = mossel::ReadCalendarArchive(0, archive, 4999);
    EXPECT_EQ(refused.result, -1);
    EXPECT_TRUE(refused.text.empty());
    EXPECT_EQ(testsupport::ReadFile(Document()), "older");
    EXPECT_EQ(Others(), std::vector<std::string>{"eventsList.xml"});
    EXPECT_EQ(mossel::ReadCalendarArchive(0, archive, 5000).result, 0);
}

TEST(CalendarDocumentPath, IsBesideTheArchive)
{
    EXPECT_EQ(mossel::CalendarDocumentPath("/c/Nimbra/a/calendar.zip"), "/c/Nimbra/a/eventsList.xml");
    EXPECT_EQ(mossel::CalendarDocumentPath("/calendar.zip"), "/eventsList.xml");
    // Without a separator the whole path is the folder.
    EXPECT_EQ(mossel::CalendarDocumentPath("cache"), "cache/eventsList.xml");
}

// The road of message 1064: the download's routine on an SDK thread posts the archive's path, the
// proxy reads it on the page's thread and calls XUser's onReadCalendarRaw with (result, text).
class CalendarMessage : public mosseltest::RegisteredMossel
{
protected:
    void SetUp() override
    {
        RegisteredMossel::SetUp();
        mosseltest::App();
        ASSERT_EQ(mossel::InitUICallProxy(VARIANT_TRUE), 1);
        m_user = Create("mossel.XUser.1");
        ASSERT_NE(m_user, nullptr);
        VARIANT callback;
        VariantInit(&callback);
        callback.vt = VT_DISPATCH;
        callback.pdispVal = m_page;
        ASSERT_EQ(Put(m_user, "onReadCalendarRaw", callback), S_OK);
    }
    void TearDown() override
    {
        VARIANT none;
        VariantInit(&none);
        none.vt = VT_DISPATCH;
        none.pdispVal = nullptr;
        if (m_user) {
            Put(m_user, "onReadCalendarRaw", none);
            m_user->Release();
        }
        m_page->Release();
        mossel::ExitUICallProxy();
        RegisteredMossel::TearDown();
    }

    // The page's arguments of its next call, after the routine ran on an SDK thread.
    std::pair<LONG, std::u16string> Deliver(int code, const std::string& archive)
    {
        const size_t before = m_page->calls.size();
        std::thread sdk([&] {
            tagDownloadFileExRet ret;
            ret.localPath = archive;
            mossel::ReadCalendarRawCallback(code, ret);
        });
        sdk.join();
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            QCoreApplication::processEvents();
            return m_page->calls.size() > before;
        }));
        if (m_page->calls.size() <= before)
            return {-999, u"<no call>"};
        const std::vector<VARIANT>& args = m_page->calls.back();
        EXPECT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0].vt, VT_I4);
        EXPECT_EQ(args[1].vt, VT_BSTR);
        return {args[0].lVal, std::u16string(plat::BStrView(args[1].bstrVal))};
    }

    IDispatch* m_user = nullptr;
    mosseltest::PageCallback* m_page = new mosseltest::PageCallback;
};

TEST_F(CalendarMessage, ThePageGetsTheDocumentOrMinusOne)
{
    const std::string archive = m_dir.File("calendar.zip");
    ASSERT_TRUE(WriteZip(archive, {{"any.ics", kCalendar}}));
    EXPECT_EQ(Deliver(0, archive), std::make_pair(LONG{0}, kCalendarText));
    // The SDK's failure code is not passed on.
    EXPECT_EQ(Deliver(-1, archive), std::make_pair(LONG{-1}, std::u16string()));
    EXPECT_EQ(Deliver(0, ""), std::make_pair(LONG{-1}, std::u16string()));
}

} // namespace
