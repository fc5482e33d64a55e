// Credential checks of the local cloud's frame.
#include "localcloud/frame/Auth.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Request.h"
#include "localcloud/store/Sessions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>
#include <strings.h>

namespace localcloud {

// Turns Base64 credentials into an account and a token and decides whether the caller may proceed.
// ParseBasic and ParsePushCredential both decode through Base64Decode and differ in the separators
// they expect. CheckSession takes ParseBasic's result to the session store, while CheckControl
// compares a header with the token given at construction. The parsers may leave out partly filled
// when they return false, so callers must look at the result first.
std::string CAuth::Base64Encode(const std::string& data)
{
    // Four characters for each started group of three bytes, plus one for the terminator
    // EVP_EncodeBlock writes: 4 bytes need 9 places, and the resize to the returned 8 drops the
    // terminator.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string CAuth::Base64Decode(const std::string& text, bool& ok)
{
    ok = false;
    if (text.empty() || text.size() % 4 != 0)
        return {};
    // '=' may stand only in the last two places with nothing but '=' after it: "QQ==" passes,
    // "QQ=A" does not. The scan also refuses blanks, which EVP_DecodeBlock would trim at the ends.
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool tail = i + 2 >= text.size();
        if (c == '=' && tail) {
            ++padding;
            continue;
        }
        if (padding > 0 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'))
            return {};
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" yields 3, and taking off 2 leaves the
    // single byte "A".
    if (n < 0 || static_cast<size_t>(n) < padding)
        return {};
    out.resize(static_cast<size_t>(n) - padding);
    ok = true;
    return out;
}

bool CAuth::ParseBasic(const std::string& value, CCredential& out)
{
    size_t pos = value.find_first_not_of(" \t");
    if (pos == std::string::npos || strncasecmp(value.c_str() + pos, "Basic", 5) != 0)
        return false;
    pos = value.find_first_not_of(" \t", pos + 5);
    if (pos == std::string::npos)
        return false;
    std::string encoded = value.substr(pos);
    // Trailing blanks would break Base64Decode's rule that the length is a multiple of 4.
    while (!encoded.empty() && (encoded.back() == ' ' || encoded.back() == '\t'))
        encoded.pop_back();
    bool ok = false;
    std::string plain = Base64Decode(encoded, ok);
    if (!ok)
        return false;
    // Removed before the account is split off, or "pc:alice:tok" would give the account "pc".
    out.pcPrefix = plain.rfind("pc:", 0) == 0;
    if (out.pcPrefix)
        plain.erase(0, 3);
    // The first colon separates, so "alice:t:1" gives the token "t:1".
    const size_t colon = plain.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    out.account = plain.substr(0, colon);
    out.token = plain.substr(colon + 1);
    return !out.token.empty();
}

bool CAuth::ParsePushCredential(const std::string& encoded, CCredential& out, std::string& domain)
{
    bool ok = false;
    const std::string plain = Base64Decode(encoded, ok);
    if (!ok || plain.rfind("pc:", 0) != 0)
        return false;
    // The account and the domain hold no ":", the token may.
    const size_t colon = plain.find(':', 3);
    const size_t at = plain.find('@', 3);
    // In "pc:alice@host:t" the '@' is at 8 and the colon at 13, giving "alice" and "host". An '@'
    // after the colon belongs to the token, and an empty account or domain is refused.
    if (colon == std::string::npos || at == std::string::npos || at > colon || at == 3 || at + 1 == colon)
        return false;
    out.pcPrefix = true;
    out.account = plain.substr(3, at - 3);
    domain = plain.substr(at + 1, colon - at - 1);
    out.token = plain.substr(colon + 1);
    return !out.token.empty();
}

int CAuth::CheckSession(const CRequest& request, CCaller& caller) const
{
    CCredential credential;
    if (!ParseBasic(request.Header("Authorization"), credential))
        return kResultAuthFailed;
    const auto session = m_sessions.Find(credential.token);
    // A live token is not enough; it must belong to the account named beside it. caller stays
    // untouched on failure.
    if (!session || session->account != credential.account)
        return kResultAuthFailed;
    caller.signedIn = true;
    caller.accountId = session->accountId;
    caller.account = session->account;
    caller.sessionId = session->id;
    caller.deviceId = session->deviceId;
    return 0;
}

bool CAuth::CheckControl(const CRequest& request) const
{
    const std::string given = request.Header("X-LocalCloud-Control-Token");
    // An empty control token disables the check's success, as an empty header would otherwise
    // equal it. Sizes are compared first because CRYPTO_memcmp reads the same length from both.
    return request.IsLoopback() && !m_controlToken.empty() && given.size() == m_controlToken.size() &&
           CRYPTO_memcmp(given.data(), m_controlToken.data(), given.size()) == 0;
}

} // namespace localcloud
