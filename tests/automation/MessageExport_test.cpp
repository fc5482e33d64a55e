// The message export writer, with the SDK's part played by the test: a page requester records each
// request's range and answers as told, and the test hands the handler each page as message 1070
// brings it. The page's onExportUniMsg is a recording callback stored in the module's XMessage.
#include "MosselFixture.h"

#include "automation/MessageExport.h"
#include "automation/UICallProxy.h"
#include "inc/server/src/IMsgRecords.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// onExportUniMsg: the end codes it received.
class EndCodes final : public IDispatch
{
public:
    // Hands out the object for IUnknown and IDispatch, and clears the out pointer before refusing
    // any other interface, so the caller never keeps a stale pointer.
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        *out = riid == IID_IUnknown || riid == IID_IDispatch ? this : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The count starts at 1 for the test's own reference and Release deletes nothing, so it is
    // bookkeeping for the COM contract and has no say in the object's lifetime.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // lives on the test's stack
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        EXPECT_EQ(params->cArgs, 1u);
        // The argument count is checked first, so rgvarg is not read unless there is exactly one
        // argument. A call of any other shape is recorded as -999, which then shows up in the
        // comparison of the codes.
        codes.push_back(params->cArgs == 1 && params->rgvarg[0].vt == VT_I4 ? params->rgvarg[0].lVal : -999);
        return S_OK;
    }

    // The codes in the order they arrived. Tests that run several exports either clear the list
    // between them or expect one code for each.
    std::vector<LONG> codes;

private:
    ULONG m_refs = 1;
};

// What Record has seen and what it must say next. An answer of 0 accepts the page request; any
// other value is a refusal, which comes back from StartExport for the first page and as the end
// code for a later one.
struct Requests
{
    std::vector<std::pair<std::string, std::string>> ranges;
    int answer = 0;
};
// Record is a free function without state of its own, so its log and answer live here. SetUp
// resets them, otherwise one test's ranges would leak into the next.
Requests g_requests;

int Record(const tagGetUniMsgParam& request)
{
    g_requests.ranges.emplace_back(request.bNum, request.eNum);
    return g_requests.answer;
}

// Builds message i with a receiver and a title that carry its index, such as 1390 and 第0条 for i =
// 0. The txt field stays unset, so the entry takes its last field from the title.
tagUniMsg Msg(int i, const std::string& t = "20250102030405")
{
    tagUniMsg m;
    m.rcv = "139" + std::to_string(i);
    m.snd = "138";
    m.t = t;
    m.ttl = "第" + std::to_string(i) + "条";
    return m;
}

// The total is a text passed separately from the number of messages, which lets a test send a page
// that contradicts it. The first index counts from 0: Page("450", 200, 200) holds messages 200 to
// 399 and answers the request for 201 to 400.
tagGetUniMsgRet Page(const std::string& total, int first, int count)
{
    tagGetUniMsgRet page;
    page.count = total;
    for (int i = 0; i < count; ++i)
        page.msgLst.push_back(Msg(first + i));
    return page;
}

class MessageExport : public mosseltest::RegisteredMossel
{
protected:
    void SetUp() override
    {
        RegisteredMossel::SetUp();
        mosseltest::App();
        ASSERT_EQ(mossel::InitUICallProxy(VARIANT_TRUE), 1);
        ASSERT_NE(mossel::Services().message, nullptr);
        // The module now points at a member of this fixture, so TearDown has to withdraw it before
        // m_end is destroyed.
        ASSERT_EQ(mossel::Services().message->put_onExportUniMsg(&m_end), S_OK);
        g_requests = {};
        mossel::SetExportPageRequester(&Record);
    }
    void TearDown() override
    {
        if (mossel::ExportRunning()) // a test that failed half-way: end its export
            mossel::OnExportUniMsgUI(-5, nullptr);
        mossel::Services().message->put_onExportUniMsg(nullptr);
        mossel::SetExportPageRequester(nullptr);
        mossel::ExitUICallProxy();
        RegisteredMossel::TearDown();
    }

    // Returns 0 once the first page has been asked for, -1 while another export runs, or the
    // requester's own refusal.
    int Start(const std::string& file)
    {
        mossel::ExportRequest request;
        request.baseFileName = file;
        request.account = "13800138000";
        // These two values do not reach the page requests: the first range asked for is 1 to 200
        // all the same.
        request.bNum = "7";
        request.eNum = "9";
        return mossel::StartExport(request);
    }
    std::string File() const { return m_dir.File("export.txt"); }
    // Counts entries by the receiver label that opens each one. This holds because the messages
    // built here do not contain the label in their fields.
    static size_t Entries(const std::string& text)
    {
        size_t n = 0;
        for (size_t at = text.find("收件人:"); at != std::string::npos; at = text.find("收件人:", at + 1))
            ++n;
        return n;
    }

    EndCodes m_end;
};

using Ranges = std::vector<std::pair<std::string, std::string>>;

TEST_F(MessageExport, FourHundredFiftyMessagesInThreePagesOfTwoHundred)
{
    ASSERT_EQ(Start(File()), 0);
    EXPECT_EQ(Start(File()), -1); // one export at a time; the running one goes on
    const tagGetUniMsgRet pages[] = {Page("450", 0, 200), Page("450", 200, 200), Page("450", 400, 50)};
    for (const tagGetUniMsgRet& page : pages)
        mossel::OnExportUniMsgUI(0, &page);
    // Start asks for the first range and each of the first two pages triggers the next. The last
    // range stays a full 200 wide, up to 600, although the total is 450. The third page brings the
    // sum to 200 + 200 + 50 = 450, so no fourth request follows.
    EXPECT_EQ(g_requests.ranges, (Ranges{{"1", "200"}, {"201", "400"}, {"401", "600"}}));
    EXPECT_EQ(m_end.codes, std::vector<LONG>{0});
    EXPECT_FALSE(mossel::ExportRunning());
    const std::string text = testsupport::ReadFile(File());
    EXPECT_EQ(Entries(text), 450u);
    // Searching backwards from position 0 can match only at the start of the text, which makes
    // this a prefix test.
    EXPECT_EQ(text.rfind("收件人:1390,发件人:138,2025-01-02 03:04:05,第0条\r\n\r\n", 0), 0u);
}

TEST_F(MessageExport, AnExistingFileIsAppendedToAndNoMessagesLeaveItUntouched)
{
    testsupport::WriteFile(File(), "old\n");
    ASSERT_EQ(Start(File()), 0);
    const tagGetUniMsgRet one = Page("1", 0, 1);
    mossel::OnExportUniMsgUI(0, &one);
    EXPECT_EQ(testsupport::ReadFile(File()), "old\n" + mossel::ExportEntry(Msg(0)));

    ASSERT_EQ(Start(File()), 0);
    const tagGetUniMsgRet none = Page("0", 0, 0);
    mossel::OnExportUniMsgUI(0, &none);
    EXPECT_EQ(testsupport::ReadFile(File()), "old\n" + mossel::ExportEntry(Msg(0)));
    ASSERT_EQ(Start(m_dir.File("never.txt")), 0);
    mossel::OnExportUniMsgUI(0, &none);
    // An export without messages ends with code 0 and does not even create its file.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("never.txt")));
    EXPECT_EQ(m_end.codes, (std::vector<LONG>{0, 0, 0}));
}

// Each way an export ends early: the entries written so far stay, the page hears the code once.
TEST_F(MessageExport, AFailureKeepsTheEntriesWrittenAndDeliversItsCodeOnce)
{
    struct Case
    {
        const char* what;
        int secondPageCode;      // the code message 1070 brings for the second page
        int secondRequestAnswer; // what asking for the second page answers
        int secondPageSize;
        LONG end;
        size_t entries;
    };
    // In the first row the failing page carries 200 messages, yet the file keeps 200 entries, not
    // 400: a page that arrives with an error code is not written.
    const Case cases[] = {
        {"the server fails the second page", 9404, 0, 200, 9404, 200},
        {"the second page cannot be asked for", 0, -7, 200, -7, 200},
        {"an empty page before the total", 0, 0, 0, mossel::kExportFailed, 200},
    };
    for (const Case& c : cases) {
        // Exports append, so a file left by the previous case would add its 200 entries to this
        // count.
        std::filesystem::remove(File());
        m_end.codes.clear();
        g_requests = {};
        ASSERT_EQ(Start(File()), 0) << c.what;
        const tagGetUniMsgRet first = Page("450", 0, 200);
        // Set after Start, so the first request is accepted and only the request made while
        // handling the first page meets the refusal.
        g_requests.answer = c.secondRequestAnswer;
        mossel::OnExportUniMsgUI(0, &first);
        // After a refusal the export has already ended inside the call above, so there is no
        // second page to deliver.
        if (c.secondRequestAnswer == 0) {
            const tagGetUniMsgRet second = Page("450", 200, c.secondPageSize);
            mossel::OnExportUniMsgUI(c.secondPageCode, &second);
        }
        EXPECT_EQ(m_end.codes, std::vector<LONG>{c.end}) << c.what;
        EXPECT_FALSE(mossel::ExportRunning()) << c.what;
        EXPECT_EQ(Entries(testsupport::ReadFile(File())), c.entries) << c.what;
    }
}

TEST_F(MessageExport, AFileThatCannotBeOpenedEndsTheExportWithAFailure)
{
    // Start succeeds although the folder is missing. The failure surfaces when the first page
    // arrives, as an end code and not as a return value.
    ASSERT_EQ(Start(m_dir.File("no such folder/export.txt")), 0);
    const tagGetUniMsgRet page = Page("3", 0, 3);
    mossel::OnExportUniMsgUI(0, &page);
    EXPECT_EQ(m_end.codes, std::vector<LONG>{mossel::kExportFailed});
    EXPECT_EQ(g_requests.ranges.size(), 1u);
}

TEST_F(MessageExport, ATotalThatIsNegativeOrNoNumberEndsAfterThePage)
{
    // None of these totals tells how many messages remain, so the two on the page are taken as the
    // whole export and it ends with 0.
    for (const char* total : {"-5", "many", ""}) {
        m_end.codes.clear();
        g_requests = {};
        ASSERT_EQ(Start(File()), 0);
        const tagGetUniMsgRet page = Page(total, 0, 2);
        mossel::OnExportUniMsgUI(0, &page);
        EXPECT_EQ(m_end.codes, std::vector<LONG>{0}) << total;
        EXPECT_EQ(g_requests.ranges.size(), 1u) << total;
    }
}

TEST_F(MessageExport, AFirstRequestThatCannotStartLeavesNoExport)
{
    g_requests.answer = -3;
    // The refusal is handed straight back to the caller. The callback hears nothing of it, which
    // the empty code list at the end confirms.
    EXPECT_EQ(Start(File()), -3);
    EXPECT_FALSE(mossel::ExportRunning());
    g_requests.answer = 0;
    // A second start would return -1 if the refused one had left its state behind. This export
    // stays open and TearDown ends it.
    EXPECT_EQ(Start(File()), 0);
    EXPECT_TRUE(m_end.codes.empty());
}

TEST(MessageExportEntry, TheEntrysFieldsAndLineEnds)
{
    struct Case
    {
        const char* t;
        const char* ttl;
        const char* txt;
        const char* entry;
    };
    // The last field is the title, or the text when the title is empty, or nothing after the comma
    // when both are. Fourteen digits are cut into date and time; a lone line feed becomes a
    // carriage return and line feed.
    const Case cases[] = {
        {"20250102030405", "标题", "正文", "收件人:r,发件人:s,2025-01-02 03:04:05,标题\r\n\r\n"},
        {"20250102030405", "", "正文", "收件人:r,发件人:s,2025-01-02 03:04:05,正文\r\n\r\n"},
        {"20250102030405", "", "", "收件人:r,发件人:s,2025-01-02 03:04:05,\r\n\r\n"},
        {"2025010203", "t", "", "收件人:r,发件人:s,2025010203,t\r\n\r\n"}, // too short to cut: as it is
        {"", "t", "", "收件人:r,发件人:s,,t\r\n\r\n"},
        {"20250102030405", "", "a\nb", "收件人:r,发件人:s,2025-01-02 03:04:05,a\r\nb\r\n\r\n"},
    };
    for (const Case& c : cases) {
        tagUniMsg m;
        m.rcv = "r";
        m.snd = "s";
        m.t = c.t;
        m.ttl = c.ttl;
        m.txt = c.txt;
        EXPECT_EQ(mossel::ExportEntry(m), c.entry) << c.t << " " << c.ttl;
    }
}

} // namespace
