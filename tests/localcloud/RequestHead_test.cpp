// The request-head rewriting in front of cpp-httplib: which requests become POST (their body is
// read), which headers the library must not interpret, and which heads are refused.
#include "localcloud/net/RequestHead.h"

#include <gtest/gtest.h>

using localcloud::CRequestHead;

namespace {

// One request head and the exact bytes Rewrite must make of it. The two are compared byte for
// byte, so the order, the spelling and the line ends of the headers in expected all count.
struct RewriteCase
{
    const char* name;
    const char* head;
    const char* expected; // nullptr: refused
};

// Test names show the case name, not the bytes of the record.
void PrintTo(const RewriteCase& c, std::ostream* os)
{
    *os << c.name;
}

// The method follows the body: a length of 12 or a chunked encoding turns GET and PROPFIND into
// POST, while POST with length 0 becomes GET. The client's own method then goes into a header
// added after the others. Bare line feeds come out as CRLF.
const RewriteCase kCases[] = {
    {"GetWithoutBodyStaysGet", "GET /health HTTP/1.1\r\nHost: a\r\n\r\n",
     "GET /health HTTP/1.1\r\nHost: a\r\nX-LocalCloud-Orig-Method: GET\r\n\r\n"},
    {"GetWithBodyBecomesPost", "GET /devapp/IUploadAndDownload HTTP/1.1\r\nContent-Length: 12\r\n\r\n",
     "POST /devapp/IUploadAndDownload HTTP/1.1\r\nContent-Length: 12\r\nX-LocalCloud-Orig-Method: "
     "GET\r\n\r\n"},
    {"WebDavWithChunkedBodyBecomesPost", "PROPFIND /cal/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
     "POST /cal/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\nX-LocalCloud-Orig-Method: PROPFIND\r\n\r\n"},
    {"PostWithoutBodyBecomesGet", "POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
     "GET /x HTTP/1.1\r\nContent-Length: 0\r\nX-LocalCloud-Orig-Method: POST\r\n\r\n"},
    {"HeadStaysHead", "HEAD /f HTTP/1.1\r\n\r\n",
     "HEAD /f HTTP/1.1\r\nX-LocalCloud-Orig-Method: HEAD\r\n\r\n"},
    {"InterpretedHeadersAreRenamed",
     "POST /u HTTP/1.1\r\nRange: bytes=0-61440\r\ncontent-type: multipart/form-data; b=1\r\n"
     "Content-Encoding: gzip, deflate\r\nContent-Length: 3\r\n\r\n",
     "POST /u HTTP/1.1\r\nX-LocalCloud-Orig-Range: bytes=0-61440\r\n"
     "X-LocalCloud-Orig-content-type: multipart/form-data; b=1\r\n"
     "X-LocalCloud-Orig-Content-Encoding: gzip, deflate\r\nContent-Length: 3\r\n"
     "X-LocalCloud-Orig-Method: POST\r\n\r\n"},
    {"SpoofedOriginalHeadersAreDropped", "GET / HTTP/1.1\r\nx-localcloud-orig-method: DELETE\r\n\r\n",
     "GET / HTTP/1.1\r\nX-LocalCloud-Orig-Method: GET\r\n\r\n"},
    {"HeaderWithoutBlankAfterColon", "POST /a HTTP/1.1\nAuthorization:Basic eA==\nContent-Length: 1\n\n",
     "POST /a HTTP/1.1\r\nAuthorization: Basic eA==\r\nContent-Length: 1\r\nX-LocalCloud-Orig-Method: "
     "POST\r\n\r\n"},
    {"NoVersionIsRefused", "GET /\r\n\r\n", nullptr},
    {"HeaderWithoutColonIsRefused", "GET / HTTP/1.1\r\nbroken\r\n\r\n", nullptr},
    {"BadContentLengthIsRefused", "POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", nullptr},
    {"NegativeContentLengthIsRefused", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", nullptr},
};

class RequestHeadRewrite : public ::testing::TestWithParam<RewriteCase>
{
};

TEST_P(RequestHeadRewrite, Rewrites)
{
    const RewriteCase& c = GetParam();
    // A marker instead of an empty string, so that a refused head which cleared or half filled the
    // output would show.
    std::string out = "unchanged";
    const bool ok = CRequestHead::Rewrite(c.head, out);
    // Returning here also keeps the null pointer away from the comparison with a std::string
    // below, which would be undefined behaviour.
    if (!c.expected) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(out, "unchanged");
        return;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(out, c.expected);
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one unique,
// so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Cases, RequestHeadRewrite, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
