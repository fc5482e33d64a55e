// Secret masking for the local cloud's request log.
#include "localcloud/frame/Mask.h"

#include <regex>
#include <strings.h>

namespace localcloud {

namespace {

// Field names whose values are credentials wherever they appear (compared without case).
#define LC_SECRET_NAMES                                                                                      \
    "token|access_?token|refresh_?token|retsecinf|secinfo|pwd|newpwd|oldpwd|password|passwd|dycpwd|imspwd|"  \
    "svnpwd|v4digest|st|credential|"                                                                         \
    "sso_?token|auth_?token|app_?key|api_?key|app_?secret|"                                                  \
    "access_?secret|ssic|appointcode|skey|x-skey|control_?token|signature|appsessionid|tmpticket|passid|"    \
    "verfycode"

const std::regex& XmlElement()
{
    // A CDATA value may be cut off by the log's length limit, hence the end of input as its end.
    static const std::regex re("(<(?:" LC_SECRET_NAMES
                               ")(?:\\s[^>]*)?>)(<!\\[CDATA\\[[\\s\\S]*?(?:\\]\\]>|$)|[^<]*)",
                               std::regex::icase);
    return re;
}

const std::regex& Attribute()
{
    static const std::regex re("(\\b(?:" LC_SECRET_NAMES ")\\s*=\\s*[\"'])([^\"']*)", std::regex::icase);
    return re;
}

const std::regex& JsonField()
{
    static const std::regex re("(\"(?:" LC_SECRET_NAMES ")\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*)",
                               std::regex::icase);
    return re;
}

// Form bodies and query strings; "c" is the credential parameter of some URLs. A quoted value is an
// XML attribute, which Attribute() masks.
const std::regex& FormField()
{
    static const std::regex re("((?:^|[?&;\\s])(?:" LC_SECRET_NAMES "|c)=)([^&;\\s#\"'][^&;\\s#]*)",
                               std::regex::icase);
    return re;
}

// A share link's new extraction code: the "String" that stands first under the root "result" of a
// link change's reply (elsewhere "String" is an ordinary list entry).
const std::regex& ResultString()
{
    static const std::regex re("(<result\\b[^>]*>\\s*<String>)([^<]*)");
    return re;
}

std::string ReplaceValues(const std::string& text, const std::regex& re)
{
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(last, m[2].first);
        out += CMask::Hide(m[2].str());
        last = m[2].second;
    }
    out.append(last, text.cend());
    return out;
}

} // namespace

std::string CMask::Hide(const std::string& secret)
{
    return "***(" + std::to_string(secret.size()) + ")";
}

bool CMask::IsSecretHeader(const std::string& name)
{
    for (const char* secret : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie", "x-SKey",
                               "x-app-sessionid", "X-LocalCloud-Control-Token"})
        if (strcasecmp(name.c_str(), secret) == 0)
            return true;
    return false;
}

std::string CMask::HeaderValue(const std::string& name, const std::string& value)
{
    if (!IsSecretHeader(name))
        return Text(value);
    // Keep the scheme word of Authorization ("Basic"), which helps reading the log.
    const size_t blank = value.find(' ');
    if (strncasecmp(name.c_str(), "Authorization", 13) == 0 && blank != std::string::npos)
        return value.substr(0, blank + 1) + Hide(value.substr(blank + 1));
    return Hide(value);
}

std::string CMask::Text(const std::string& text)
{
    // std::regex recurses per character: longer texts are cut (before masking, so nothing leaks).
    if (text.size() > kMaxText)
        return Text(text.substr(0, kMaxText)) + "...(" + std::to_string(text.size()) + " bytes)";
    std::string out = ReplaceValues(text, XmlElement());
    out = ReplaceValues(out, Attribute());
    out = ReplaceValues(out, JsonField());
    out = ReplaceValues(out, ResultString());
    return ReplaceValues(out, FormField());
}

} // namespace localcloud
