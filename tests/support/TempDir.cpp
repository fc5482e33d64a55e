/*
 * Gives a test a scratch folder that lives as long as its TempDir object, and file helpers that
 * work on bytes, without newline translation. The helpers share no state and take full paths,
 * which a test usually builds with TempDir's File.
 */
#include "support/TempDir.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tansy-test-XXXXXX";
    // mkdtemp replaces the six X's inside tmpl itself, so the real path is known only after the
    // call.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // With an error code remove_all does not throw, which in a destructor would end the test
    // program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string Md5OfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    std::vector<char> buffer(1 << 20);
    // The last read comes up short and ends the loop, but gcount still counts its bytes: a file of
    // 1 MiB plus 10 bytes is hashed as 1048576, then 10.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount()));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &length);
    std::string hex;
    char digit[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(digit, sizeof digit, "%02X", md[i]);
        hex += digit;
    }
    return hex;
}

long long SizeOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long long>(in.tellg()) : -1;
}

std::set<std::string> Tree(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::set<std::string> entries;
    std::error_code ec;
    // An error turns the iterator into the end iterator, so a missing folder gives an empty set.
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        entries.insert(it->path().lexically_relative(folder).string());
    return entries;
}

std::string RandomBytes(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    // The steps below turn a state of zero into zero again; adding 1 keeps seed 0 from starting
    // there.
    unsigned long long state = 0x9E3779B97F4A7C15ULL * (seed + 1);
    for (char& c : data) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state);
    }
    return data;
}

} // namespace testsupport
