// The server tests' process environment (see ServerTestEnv.h).
#include "support/ServerTestEnv.h"

#include "service/IConfig.h"
#include "service/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace servertest {

namespace {

// Gives a test process a private folder for its logs and configuration, and checks at the end that
// no remembered secret reached a log. A global test environment sets up the folder, the
// configuration path and the log before the tests run. Tests add secrets through RememberSecret or
// RememberQueryValue; TearDown has SecretsInLogs search the files and then removes the folder. The
// lock guards the list of secrets, which is shared by all threads.
std::mutex g_lock;
std::vector<std::string> g_secrets;

// The lambda takes unsigned char because toupper is undefined for negative char values, which
// bytes above 0x7F can be.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The line of text that holds the secret at `at`, the secret itself left out, so a report shows who
// wrote it.
std::string LineAround(const std::string& text, size_t at, const std::string& secret)
{
    // In "ab\nid=SECRET99\ncd" the secret is at 6 and the newline before it at 2, so the line runs
    // from 3 to 14 and comes back as "id=<secret>".
    const size_t newline = text.rfind('\n', at);
    const size_t from = newline == std::string::npos ? 0 : newline + 1;
    // On the last line find gives npos, and min turns that into the end of the text.
    const size_t to = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(from, to - from);
    for (size_t hit; (hit = line.find(secret)) != std::string::npos;)
        line.replace(hit, secret.size(), "<secret>");
    return line;
}

testsupport::TempDir& Folder()
{
    // Allocated and never deleted, so the path stays valid for code that still runs during static
    // destruction; TearDown removes the folder itself.
    static testsupport::TempDir* const folder = new testsupport::TempDir();
    return *folder;
}

class CServerTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Before anything starts the trace: its files go under the process's own Documents.
        ::setenv("XDG_DOCUMENTS_DIR", (Root() + "/Documents").c_str(), 1);
        std::filesystem::create_directories(ConfigDir());
        CIConfig::SetConfigDir(ConfigDir() + "/");
        CLog::Instance()->Init((Root() + "/SDK.log").c_str(), CLOG_TRACE, 5);
    }

    void TearDown() override
    {
        // The search has to come before the folder is removed, since the logs lie in it.
        for (const std::string& hit : SecretsInLogs())
            ADD_FAILURE() << "a log holds a secret: " << hit;
        std::error_code ignored;
        std::filesystem::remove_all(Root(), ignored);
    }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CServerTestEnvironment());

} // namespace

const std::string& Root()
{
    return Folder().Path();
}

std::string ConfigDir()
{
    return Root() + "/config";
}

void WriteConfig(const std::string& sdkLines)
{
    testsupport::WriteFile(ConfigDir() + "/sdkconfig.ini", "[SDK]\n" + sdkLines);
    CIConfig::InitConfigParam(nullptr);
}

void RememberSecret(const std::string& secret)
{
    if (secret.size() < 8) // short texts would match by chance
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    g_secrets.push_back(secret);
}

bool RememberQueryValue(const std::string& url, const std::string& name)
{
    const std::string field = name + "=";
    // The leading "?" or "&" makes the whole name match: looking for "id" does not stop at "uid=".
    size_t at = url.find("?" + field);
    if (at == std::string::npos)
        at = url.find("&" + field);
    if (at == std::string::npos)
        return false;
    // For "/d?t=abcdefgh&x=1" and the name "t", at is 2 and begin is 2 + 1 + 2 = 5; the value ends
    // at the "&" at 13. Without a "&" or "#" it runs to the end of the address.
    const size_t begin = at + 1 + field.size();
    RememberSecret(url.substr(begin, url.find_first_of("&#", begin) - begin));
    return true;
}

std::vector<std::string> SecretsInLogs(const std::vector<std::string>& extraFiles)
{
    std::vector<std::string> files = extraFiles;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root())) {
        // The configuration file is written by the tests, not logged, so a secret in it is no hit.
        if (entry.is_regular_file() && entry.path().filename() != "sdkconfig.ini")
            files.push_back(entry.path().string());
    }
    std::vector<std::string> secrets;
    {
        // Works on a copy, so the lock is not held while the files are read and searched.
        std::lock_guard<std::mutex> lock(g_lock);
        secrets = g_secrets;
    }
    std::vector<std::string> hits;
    for (const std::string& file : files) {
        const std::string raw = testsupport::ReadFile(file);
        // Both readings are searched, as a file may be plain or scrambled; the newline keeps a
        // match from spanning the two.
        const std::string text = raw + "\n" + Unscramble(raw);
        for (const std::string& secret : secrets) {
            for (const std::string& form : {secret, Upper(secret), Lower(secret)}) {
                const size_t at = text.find(form);
                if (at != std::string::npos) {
                    hits.push_back(file + ": " + form + " in the line \"" + LineAround(text, at, form) +
                                   "\"");
                    // One hit for each secret and file is enough, even if several forms of it
                    // occur.
                    break;
                }
            }
        }
    }
    return hits;
}

std::string Unscramble(std::string text)
{
    // Swapping the nibbles again gives the text back.
    for (char& c : text) {
        // 0x41 becomes 0x14, and 0x14 becomes 0x41 again, so the same call scrambles and
        // unscrambles.
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>((b >> 4) | ((b & 0x0F) << 4));
    }
    return text;
}

std::string SdkLogText()
{
    const std::string log = testsupport::ReadFile(Root() + "/SDK.log");
    return log + "\n" + Unscramble(log);
}

size_t SdkLogCount(const std::string& what)
{
    const std::string log = SdkLogText();
    size_t count = 0;
    // Steps on by the length of what, so matches do not overlap: "aa" counts twice in "aaaa". what
    // must not be empty, or the search would never advance.
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + what.size()))
        ++count;
    return count;
}

namespace {

std::string DigestHex(const std::string& text, const EVP_MD* md)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr);
    static const char* const kHex = "0123456789ABCDEF";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        // High nibble first, so the byte 0xAF gives "AF" and a 16-byte MD5 gives 32 digits.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

} // namespace

std::string Md5Hex(const std::string& text)
{
    return DigestHex(text, EVP_md5());
}

std::string Sha1Hex(const std::string& text)
{
    return DigestHex(text, EVP_sha1());
}

} // namespace servertest
