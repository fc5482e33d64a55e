// CLog: level rules, the two line forms, the scrambled file form, numbered and dated rotation, secrets
// masked on the way to the file, and whole messages from many threads at once.
#include "service/Log.h"

#include "service/IConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

std::string Swapped(std::string data)
{
    for (char& c : data) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>((b >> 4) | ((b & 0x0F) << 4));
    }
    return data;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class Log : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Scramble(false);
        m_log->SetMode(1);
        m_log->SetFileCount(5);
        ASSERT_EQ(m_log->Init(m_path.c_str(), CLOG_INFO, 5), 0);
    }
    static void Scramble(bool on)
    {
        tagConfigParam config = *CIConfig::GetConfigParam();
        config.IsLogEncode = on ? 1 : 0;
        CIConfig::InitConfigParam(&config);
    }
    std::string File(const std::string& suffix = "") const { return ReadFile(m_path + suffix); }
    bool Exists(const std::string& suffix) const { return std::filesystem::exists(m_path + suffix); }

    TempDir m_dir;
    std::string m_path = m_dir.File("SDK.log");
    CLog* m_log = CLog::Instance();
};

} // namespace

TEST_F(Log, LevelRules)
{
    EXPECT_EQ(m_log->Init(nullptr, 0, 5), -1); // nothing changes: level 2 and this file stay
    m_log->Log(CLOG_DEBUG, "a.cpp", 1, "A::B", "debug");
    m_log->Log(CLOG_INFO, "a.cpp", 1, "A::B", "info");
    EXPECT_EQ(Count(File(), "debug"), 0u);
    EXPECT_EQ(Count(File(), "info"), 1u);

    for (const auto set :
         {+[](CLog*l, const char*p) { l->Init(p, 9, 5); }, +[](CLog*l, const char*) { l->SetLevel(9); },
          +[](CLog*l, const char*) { l->SetLevel(6); }}) {
        set(m_log, m_path.c_str());
        m_log->Log(CLOG_FATAL, "a.cpp", 1, "A::B", "fatal");
        m_log->Log(CLOG_UNKNWN, "a.cpp", 1, "A::B", "unknown");
    }
    EXPECT_EQ(Count(File(), "fatal"), 0u); // level 6 serves as "off"
    EXPECT_EQ(Count(File(), "[UNKNWN]"), 3u);
}

TEST_F(Log, LineForms)
{
    m_log->Log(CLOG_WARN, "src/a.cpp", 12, "CA::Go", "short %d", 1);
    EXPECT_TRUE(std::regex_match(
        File(), std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[WARN\\]\\t"
                           "Thread\\[\\d+\\]\\tsrc/a\\.cpp:12\\r\\nshort 1\\r\\n\\r\\n\\r\\n")))
        << File();
    std::filesystem::remove(m_path);

    m_log->SetLevel(CLOG_TRACE);
    m_log->Log(CLOG_TRACE, "src/a.cpp", 12, "CA::Go", "long");
    EXPECT_TRUE(
        std::regex_match(File(), std::regex(".{23} \\[TRACE\\]\\tThread\\[\\d+\\]\\tsrc/a\\.cpp:12 \\t"
                                            "CA::Go:\\r\\nlong\\r\\n\\r\\n\\r\\n")))
        << File();
}

TEST_F(Log, ScrambledFormRoundTrips)
{
    Scramble(true);
    const std::string message = "Hello A \xE4\xB8\xAD";
    m_log->Log(CLOG_INFO, "a.cpp", 3, "A::B", "%s", message.c_str());
    const std::string raw = File();
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\xD0\xA0");
    EXPECT_EQ(raw.find(message), std::string::npos);
    EXPECT_NE(raw.find('\x14'), std::string::npos); // "A" swapped
    const std::string plain = Swapped(raw);
    EXPECT_NE(plain.find("\r\n" + message + "\r\n\r\n\r\n"), std::string::npos);
}

TEST_F(Log, RotatesAtTheConfiguredSize)
{
    m_log->Init(m_path.c_str(), CLOG_INFO, 1);
    const std::string chunk(300 * 1024, 'r');
    for (int i = 0; i < 3; ++i)
        m_log->Log(CLOG_INFO, "a.cpp", 1, "A::B", "%s", chunk.c_str());
    EXPECT_FALSE(Exists(".1")); // 900 KiB: below 1 MiB
    m_log->Log(CLOG_INFO, "a.cpp", 1, "A::B", "%s", chunk.c_str());
    ASSERT_TRUE(Exists(".1"));
    EXPECT_GT(std::filesystem::file_size(m_path + ".1"), 1048576u);
    EXPECT_FALSE(Exists("")); // the next message starts a new file
    m_log->Log(CLOG_INFO, "a.cpp", 1, "A::B", "fresh");
    EXPECT_EQ(Count(File(), "fresh"), 1u);
}

TEST_F(Log, NumberedBackupsKeepTheNewest)
{
    m_log->SetMaxLogFileSize(0); // every message rotates
    for (int i = 1; i <= 6; ++i)
        m_log->Log(CLOG_INFO, "a.cpp", 1, "A::B", "message-%d", i);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(Count(File("." + std::to_string(k)), "message-" + std::to_string(k + 2)), 1u) << k;
    EXPECT_FALSE(Exists(".5"));

    m_log->SetFileCount(0); // stored as 2: always backup 1, the older one dropped
    m_log->Log(CLOG_INFO, "a.cpp", 1, "A::B", "message-7");
    EXPECT_EQ(Count(File(".1"), "message-7"), 1u);
    EXPECT_EQ(Count(File(".2"), "message-4"), 1u); // untouched by the narrower rotation
}

TEST_F(Log, DatedBackupsNeverReplaceOneAnother)
{
    m_log->SetMode(0);
    m_log->SetMaxLogFileSize(0);
    for (int i = 1; i <= 3; ++i)
        m_log->Log(CLOG_INFO, "a.cpp", 1, "A::B", "dated-%d", i);
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "SDK.log" || std::regex_match(name, std::regex("SDK\\.log\\.\\d{8}-\\d{6}")))
            << name;
        all += ReadFile(entry.path().string());
    }
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Count(all, "dated-" + std::to_string(i)), 1u) << i;
}

TEST_F(Log, SecretsNeverReachTheFile)
{
    const char* body = "<login><account>bob</account><pwd>hunter2</pwd></login>";
    const char* header = "Authorization:Basic cGM6Ym9iOnNlY3JldHRva2Vu\r\nx-SKey:skey-0042\r\n";
    m_log->Log(CLOG_INFO, "a.cpp", 1, "A::B", "header[%s] body[%s] form[%s]", header, body,
               "password=p4ss&x=1");
    const std::string text = File();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("cGM6Ym9iOnNlY3JldHRva2Vu"), std::string::npos);
    EXPECT_EQ(text.find("skey-0042"), std::string::npos);
    EXPECT_EQ(text.find("p4ss"), std::string::npos);
    EXPECT_NE(text.find("<account>bob</account>"), std::string::npos);
}

TEST_F(Log, MessagesFromManyThreadsStayWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i)
                m_log->Log(CLOG_INFO, "a.cpp", t, "A::B", "thread-%d-message-%d-%s", t, i, "payload");
        });
    }
    for (auto& th : threads)
        th.join();
    const std::string text = File();
    const std::regex line("\\d{4}-.{18} \\[INFO\\]\\tThread\\[\\d+\\]\\ta\\.cpp:\\d\\r\\n"
                          "thread-\\d-message-\\d+-payload\\r\\n\\r\\n\\r\\n");
    size_t messages = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        ++messages;
    EXPECT_EQ(messages, 1600u);
}

TEST_F(Log, UnwritableFileLosesTheMessageQuietly)
{
    m_log->Init(m_dir.File("no/such/folder/SDK.log").c_str(), CLOG_INFO, 5);
    m_log->Log(CLOG_ERROR, "a.cpp", 1, "A::B", "lost");
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("no")));
}

TEST_F(Log, WithoutAPathTheLogGoesToTheUsersLogFolder)
{
    // An installed program's folder is not the user's to write: the log joins the program's others.
    const char* before = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string saved = before ? before : "";
    setenv("XDG_DOCUMENTS_DIR", m_dir.File("docs").c_str(), 1);
    m_log->Init("", CLOG_INFO, 5);
    m_log->Log(CLOG_ERROR, "a.cpp", 1, "A::B", "kept");
    const std::string expected = m_dir.File("docs/Tansy/log/TansySDK.log");
    EXPECT_NE(ReadFile(expected).find("kept"), std::string::npos);
    if (before)
        setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(LogErrors, LastErrorText)
{
    EXPECT_EQ(CLog::GetLastErrorString(2), "Error:2 No such file or directory");
    errno = EACCES;
    EXPECT_EQ(CLog::GetLastErrorString(4294967295UL), "Error:13 Permission denied");
}
