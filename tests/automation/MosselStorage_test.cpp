// XStorage.getFileAsText as a page calls it: a file's bytes read the way a text-mode stream reads them
// (CR LF to LF, Ctrl-Z and a zero byte end the text), decoded as UTF-8 when the page names it in any
// letter case and in the system code page otherwise; null for what cannot be read, with the open
// failure in MOSSEL.log.
#include "MosselPage.h"

#include "platform/core/TextCodec.h"

#include <sys/stat.h>

namespace {

class MosselStorage : public mosseltest::MosselPage
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MosselPage::SetUp());
        m_storage = Service<IXStorage>("mossel.XStorage.1");
        ASSERT_NE(m_storage, nullptr);
    }
    void TearDown() override
    {
        if (m_storage)
            m_storage->Release();
        MosselPage::TearDown();
    }

    // {HRESULT, null?, text}
    struct Read
    {
        HRESULT hr;
        bool null;
        std::u16string text;
    };
    Read ReadText(const std::string& path, const char* cp)
    {
        BSTR text = reinterpret_cast<BSTR>(1); // overwritten on every way out
        plat::CBStr codePage = cp ? B(cp) : plat::CBStr();
        const HRESULT hr = m_storage->getFileAsText(B(path).Get(), codePage.Get(), &text);
        Read read{hr, text == nullptr, std::u16string(plat::BStrView(text))};
        SysFreeString(text);
        return read;
    }

    IXStorage* m_storage = nullptr;
};

TEST_F(MosselStorage, ReadsAFileAsATextModeStreamDoes)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        const char* cp;
        std::u16string text;
    } cases[] = {
        {"utf-8, lower case", "\xE6\x97\xA5\xE5\x8E\x86", "utf-8", u"\u65E5\u5386"},
        {"UTF8, no dash", "\xE6\x97\xA5", "UTF8", u"\u65E5"},
        {"Utf-8, mixed case", "\xC3\xA9", "Utf-8", u"\u00E9"},
        {"CR LF lines", "one\r\ntwo\r\nthree\r\n", "utf-8", u"one\ntwo\nthree\n"},
        {"a CR alone stays, CR CR LF keeps one CR", "a\rb\r\r\nc\r", "utf-8", u"a\rb\r\nc\r"},
        {"a byte-order mark", "\xEF\xBB\xBFx", "utf-8", u"\uFEFFx"},
        {"a zero byte ends the text", std::string("ab\0cd", 5), "utf-8", u"ab"},
        {"UTF-16 is cut at its first zero byte", std::string("\xFF\xFEh\0i\0", 6), "utf-8", u"\uFFFD\uFFFDh"},
        {"Ctrl-Z ends the data",
         "kept\x1A"
         "dropped\r\n",
         "utf-8", u"kept"},
        {"an empty file", "", "utf-8", u""},
        {"a file of CR LF only", "\r\n\r\n", "utf-8", u"\n\n"},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir.File("text.txt");
        testsupport::WriteFile(path, c.bytes);
        const Read read = ReadText(path, c.cp);
        EXPECT_EQ(read.hr, S_OK) << c.label;
        EXPECT_FALSE(read.null) << c.label << ": an empty text is a string, not null";
        EXPECT_TRUE(read.text == c.text) << c.label << ": " << plat::TextCodec::Utf16ToUtf8(read.text);
    }
}

// Anything but "UTF-8" and "UTF8" reads the system code page (UTF-8 here unless a test sets another).
TEST_F(MosselStorage, OtherCodePageNamesReadTheSystemCodePage)
{
    const std::string path = m_dir.File("gbk.txt");
    testsupport::WriteFile(path, "\xC8\xD5\xC0\xFA"); // 日历 in GBK
    plat::TextCodec::SetAnsiCodePage("GBK");
    for (const char* cp : {"65001", "", "gbk", "UTF-16", "UTF 8", static_cast<const char*>(nullptr)}) {
        const Read read = ReadText(path, cp);
        EXPECT_TRUE(read.text == u"\u65E5\u5386") << (cp ? cp : "null");
    }
    EXPECT_TRUE(ReadText(path, "utf-8").text == u"\uFFFD\uFFFD\uFFFD\uFFFD");
    plat::TextCodec::SetAnsiCodePage("");
}

// A missing file is null and logs nothing; one that exists but cannot be read as a file (a folder,
// a pipe, no permission) is null and logs its open failure.
TEST_F(MosselStorage, WhatCannotBeReadIsNull)
{
    ASSERT_TRUE(Start());
    const std::string fifo = m_dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = m_dir.File("locked.txt");
    testsupport::WriteFile(locked, "secret");
    chmod(locked.c_str(), 0);
    const bool root = geteuid() == 0;
    struct Case
    {
        std::string path;
        bool logged;
    } cases[] = {
        {m_dir.File("missing.txt"), false}, {"", false}, {m_dir.Path(), true}, {fifo, true}, {locked, !root},
    };
    for (const Case& c : cases) {
        if (c.path == locked && root)
            continue; // root reads every file
        const Read read = ReadText(c.path, "utf-8");
        EXPECT_EQ(read.hr, S_OK) << c.path;
        EXPECT_TRUE(read.null) << c.path;
        const std::string line = "Open file(" + c.path + ") failed!";
        EXPECT_EQ(LogText().find(line) != std::string::npos, c.logged) << c.path << "\n" << LogText();
    }
    // No place for the answer.
    EXPECT_EQ(m_storage->getFileAsText(B(m_dir.Path()).Get(), nullptr, nullptr), E_POINTER);
}

// A file past 64 MiB is refused whole rather than read cut (its size once went through a 32-bit count).
TEST_F(MosselStorage, AFilePastTheBoundIsNull)
{
    ASSERT_TRUE(Start());
    const std::string big = m_dir.File("big.txt");
    testsupport::WriteFile(big, "x");
    std::filesystem::resize_file(big, 64ull * 1024 * 1024 + 1); // sparse: nothing is written
    EXPECT_TRUE(ReadText(big, "utf-8").null);
    EXPECT_NE(LogText().find("File(" + big + ") is too large: 67108865 bytes"), std::string::npos)
        << LogText();
    std::filesystem::resize_file(big, 64ull * 1024 * 1024);
    const Read read = ReadText(big, "utf-8");
    EXPECT_FALSE(read.null);
    EXPECT_TRUE(read.text == u"x"); // the rest are zero bytes, which end the text
}

// A path ends at its first NUL, as the system's file calls read it.
TEST_F(MosselStorage, APathEndsAtItsFirstNul)
{
    testsupport::WriteFile(m_dir.File("a.txt"), "A");
    const std::u16string path = plat::TextCodec::Utf8ToUtf16(m_dir.File("a.txt")) + u'\0' + u"ignored";
    plat::CBStr text;
    ASSERT_EQ(m_storage->getFileAsText(plat::CBStr(path).Get(), B("utf8").Get(), text.Out()), S_OK);
    EXPECT_TRUE(plat::BStrView(text.Get()) == u"A");
}

} // namespace
