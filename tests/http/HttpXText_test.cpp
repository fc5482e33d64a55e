// Pure parts of the transport: unpacking replies, URL parsing, the range lines of a ranged part, the
// machine's proxy, and the upload servlet's answer.
#include "inc/http/HttpX.h"
#include "inc/http/UploadAnswer.h"
#include "tests/http/Pack.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testsupport::Pack;

std::string Sample()
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    return text;
}

TEST(HttpXTextTest, UncompressTakesGzipAndZlibStreams)
{
    const std::string text = Sample();
    for (int bits : {31, 15}) {
        const std::string packed = Pack(text, bits);
        std::string out = "kept:";
        ASSERT_TRUE(CHttpX::uncompressString(packed.data(), static_cast<int>(packed.size()), out)) << bits;
        EXPECT_EQ(out, "kept:" + text);
    }
}

TEST(HttpXTextTest, UncompressRefusesDamagedAndCutStreams)
{
    const std::string packed = Pack(Sample(), 31);
    std::string out;
    std::string damaged = packed;
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0x55;
    EXPECT_FALSE(CHttpX::uncompressString(damaged.data(), static_cast<int>(damaged.size()), out));
    EXPECT_FALSE(CHttpX::uncompressString(packed.data(), static_cast<int>(packed.size() / 2), out));
    EXPECT_FALSE(CHttpX::uncompressString("plain text", 10, out));
}

TEST(HttpXTextTest, UncompressStopsAtTheEndOfTheStream)
{
    const std::string text = Sample();
    const std::string packed = Pack(text, 31) + "trailing bytes";
    std::string out;
    ASSERT_TRUE(CHttpX::uncompressString(packed.data(), static_cast<int>(packed.size()), out));
    EXPECT_EQ(out, text);
}

struct UrlCase
{
    const char* url;
    int ok;
    unsigned long type;
    const char* host;
    const char* object;
    unsigned short port;
};

TEST(HttpXTextTest, ParseUrlSplitsHostObjectAndPort)
{
    const UrlCase cases[] = {
        {"http://example.test/devapp/IUser", 1, 3, "example.test", "/devapp/IUser", 80},
        {"https://example.test:8443/a/b?x=1&y=2", 1, 4, "example.test", "/a/b?x=1&y=2", 8443},
        {"https://127.0.0.1", 1, 4, "127.0.0.1", "/", 443},
        {"ftp://example.test/file", 1, 0, "example.test", "/file", 21},
        {"not a url", 0, 0, "", "", 0},
    };
    for (const UrlCase& c : cases) {
        unsigned long type = 99;
        std::string host, object;
        unsigned short port = 0;
        EXPECT_EQ(CHttpX::ParseURLA(c.url, type, host, object, port), c.ok) << c.url;
        EXPECT_EQ(type, c.type) << c.url;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(object, c.object);
            EXPECT_EQ(port, c.port);
        }
    }
    unsigned long type = 5;
    std::string host, object;
    unsigned short port = 0;
    EXPECT_EQ(CHttpX::ParseURLA(nullptr, type, host, object, port), 0);
    EXPECT_EQ(type, 0u);
}

TEST(HttpXTextTest, RangeLinesOfAPart)
{
    std::string header =
        "Content-Type: name=a.bin\r\nRange: bytes=0-0\r\ncontentSize: 200000\r\nContent-Length: 0\r\n";
    CHttpX::setHeaderRanges(header, 122880, 61440, 61440);
    EXPECT_EQ(header, "Content-Type: name=a.bin\r\nRange: bytes=122880-184320\r\ncontentSize: 200000\r\n"
                      "Content-Length:61440\r\n");
    // Big offsets stay 64-bit; missing lines are not added.
    std::string bare = "A: b\r\n";
    CHttpX::setHeaderRanges(bare, 5000000000ULL, 10, 7);
    EXPECT_EQ(bare, "A: b\r\n");
    std::string big = "Range: bytes=x\r\n";
    CHttpX::setHeaderRanges(big, 5000000000ULL, 10, 7);
    EXPECT_EQ(big, "Range: bytes=5000000000-5000000010\r\n");
}

TEST(HttpXTextTest, ProxyComesFromTheEnvironment)
{
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy",
                           "HTTP_PROXY",  "all_proxy",   "ALL_PROXY"};
    for (const char* name : names)
        unsetenv(name);
    std::string host = "x", port = "y";
    EXPECT_FALSE(CHttpX::GetIEProxy(host, port));
    EXPECT_EQ(host, "");
    EXPECT_EQ(port, "");

    setenv("http_proxy", "http://user:secret@proxy.test:3128/", 1);
    EXPECT_TRUE(CHttpX::GetIEProxy(host, port));
    EXPECT_EQ(host, "proxy.test");
    EXPECT_EQ(port, "3128");

    setenv("http_proxy", "proxy.test", 1);
    EXPECT_FALSE(CHttpX::GetIEProxy(host, port));
    EXPECT_EQ(host, "proxy.test");
    EXPECT_EQ(port, "");
    unsetenv("http_proxy");
}

TEST(HttpXTextTest, UploadAnswerNeedsTheExactCodeZero)
{
    const struct
    {
        const char* answer;
        bool found;
        const char* code;
        bool success;
    } cases[] = {
        {"<?xml version=\"1.0\"?><resultCode>0</resultCode>", true, "0", true},
        {"<resultCode>204029402</resultCode>", true, "204029402", false},
        {"<resultCode>abc</resultCode>", true, "abc", false},
        {"<resultCode></resultCode>", true, "", false},
        {"<result resultCode=\"0\"/>", false, "", false},
        {"garbage", false, "", false},
        {"", false, "", false},
    };
    for (const auto& c : cases) {
        std::string code = "stale";
        EXPECT_EQ(CUploadAnswer::ResultCode(c.answer, code), c.found) << c.answer;
        EXPECT_EQ(code, c.code) << c.answer;
        EXPECT_EQ(CUploadAnswer::IsSuccess(code), c.success) << c.answer;
    }
}

} // namespace
