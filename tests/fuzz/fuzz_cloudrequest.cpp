// libFuzzer target of what the local cloud reads from a request before any route: the request head it
// rewrites for the HTTP library (CRequestHead), the Basic credential (CAuth::ParseBasic and its
// Base64) and the form, cookie and WSSE readers (CFormFields). The input picks the reader.
//
// Aborts when a rewritten head is not a head (line ends, the empty line, a method the library reads
// bodies for), when a client's own "X-LocalCloud-Orig-" lines survive or the original method is not
// carried exactly once, when a credential or form field written by the rules does not read back, or
// when a credential is accepted without an account or token.
#include "localcloud/frame/Auth.h"
#include "localcloud/interfaces/FormFields.h"
#include "localcloud/net/RequestHead.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace {

using localcloud::CAuth;
using localcloud::CFormFields;
using localcloud::CRequestHead;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

void Head(FuzzedDataProvider& in)
{
    const std::string head = in.ConsumeRemainingBytesAsString();
    std::string out = "unchanged";
    if (!CRequestHead::Rewrite(head, out))
        return Check(out == "unchanged");
    Check(out.size() >= 4 && out.compare(out.size() - 4, 4, "\r\n\r\n") == 0);
    Check(out.rfind("GET ", 0) == 0 || out.rfind("POST ", 0) == 0 || out.rfind("HEAD ", 0) == 0);
    int carried = 0;
    size_t pos = out.find("\r\n") + 2;
    while (pos < out.size() - 2) {
        const size_t end = out.find("\r\n", pos);
        Check(end != std::string::npos);
        const std::string line = out.substr(pos, end - pos);
        Check(line.find('\n') == std::string::npos && line.find(':') != std::string::npos);
        if (StartsWithNoCase(line, CRequestHead::kOrigMethod + std::string(":")))
            ++carried;
        else if (StartsWithNoCase(line, CRequestHead::kOrigPrefix))
            Check(StartsWithNoCase(line, std::string(CRequestHead::kOrigPrefix) + "Range:") ||
                  StartsWithNoCase(line, std::string(CRequestHead::kOrigPrefix) + "Content-Encoding:") ||
                  StartsWithNoCase(line, std::string(CRequestHead::kOrigPrefix) + "Content-Type:"));
        pos = end + 2;
    }
    Check(carried == 1);
}

void Credential(FuzzedDataProvider& in)
{
    const bool pc = in.ConsumeBool();
    const std::string account = in.ConsumeRandomLengthString(32);
    const std::string token = in.ConsumeRandomLengthString(64);
    const std::string value = in.ConsumeRemainingBytesAsString();

    bool ok = false;
    Check(CAuth::Base64Decode(CAuth::Base64Encode(value), ok) == value && (ok || value.empty()));
    localcloud::CCredential read;
    if (CAuth::ParseBasic(value, read))
        Check(!read.account.empty() && read.account.find(':') == std::string::npos && !read.token.empty());

    // A credential written as the client writes it reads back.
    const std::string plain = (pc ? "pc:" : "") + account + ":" + token;
    localcloud::CCredential back;
    const bool parsed = CAuth::ParseBasic("Basic " + CAuth::Base64Encode(plain), back);
    const bool readsAsPc = !pc && plain.rfind("pc:", 0) == 0; // the account "pc" is the prefix itself
    if (!account.empty() && account.find(':') == std::string::npos && !token.empty() && !readsAsPc)
        Check(parsed && back.account == account && back.token == token && back.pcPrefix == pc);
}

std::string FormEncode(const std::string& text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void Form(FuzzedDataProvider& in)
{
    const std::string name = in.ConsumeRandomLengthString(32);
    const std::string value = in.ConsumeRandomLengthString(64);
    const std::string text = in.ConsumeRemainingBytesAsString();
    CFormFields::Parse(text);
    CFormFields::Decode(text);
    CFormFields::Cookie(text, name);
    CFormFields::QuotedPairs(text);

    Check(CFormFields::Decode(FormEncode(value)) == value);
    const auto fields = CFormFields::Parse(text + "&" + FormEncode(name) + "=" + FormEncode(value));
    const auto it = fields.find(name);
    Check(it != fields.end());
    if (CFormFields::Parse(text).count(name) == 0)
        Check(it->second == value); // the first of repeated names wins
    if (value.find('"') == std::string::npos && name.find_first_of("=,\"") == std::string::npos &&
        name.find_first_not_of(" \t") != std::string::npos && name.front() != ' ' && name.front() != '\t' &&
        name.back() != ' ' && name.back() != '\t') {
        const auto pairs = CFormFields::QuotedPairs(name + "=\"" + value + "\"");
        Check(pairs.count(name) == 1 && pairs.at(name) == value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        Head(in);
        break;
    case 1:
        Credential(in);
        break;
    default:
        Form(in);
        break;
    }
    return 0;
}
