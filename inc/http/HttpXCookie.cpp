// CHttpX's cookie store: the cookies of every request of the process live in libcurl's shared store
// (CCurlShare); SetCookie puts one in by hand, GetCookie reads what a request to a URL would send
// (the sign-ins read their session cookies this way).
#include "inc/http/HttpX.h"

#include "Logger/FuncTrace.h"
#include "inc/http/CurlShare.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/core/TextUtil.h"
#include "service/Log.h"

#include <curl/curl.h>

#include <ctime>
#include <memory>
#include <sstream>
#include <strings.h>
#include <vector>

namespace {

// A bare handle on the shared store: cookies are set and read without any request.
struct CStoreHandle : std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>
{
    // curl_easy_init can return null, so users test the object before passing get() to libcurl.
    // Cleanup closes this handle alone; the cookies stay in the share.
    CStoreHandle() : unique_ptr(curl_easy_init(), curl_easy_cleanup)
    {
        if (get() != nullptr)
            curl_easy_setopt(get(), CURLOPT_SHARE, CCurlShare::Handle());
    }
};

struct CUrlParts
{
    bool https = false;
    std::string host;
    std::string path;
};

// On false, out must not be used. The path loses its query and gets a leading slash, which
// SetCookie's rfind relies on: object "a/b?x=1" becomes "/a/b", an empty one "/". The port is
// dropped, as cookies are not bound to one.
bool SplitUrl(const char* url, CUrlParts& out)
{
    unsigned long type = 0;
    unsigned short port = 0;
    std::string object;
    if (url == nullptr || CHttpX::ParseURLA(url, type, out.host, object, port) == 0 || type == 0)
        return false;
    out.https = type == 4;
    out.path = object.substr(0, object.find('?'));
    if (out.path.empty() || out.path[0] != '/')
        out.path = "/" + out.path;
    return true;
}

// Ignores case and a leading dot on domain. With tail set, subdomains match too, but only at a
// label boundary: host "a.b.c" has a dot at 5 - 3 - 1 = 1 and matches "b.c"; "xb.c" has an x at 0
// and does not.
bool DomainMatches(const std::string& host, std::string domain, bool tail)
{
    if (!domain.empty() && domain[0] == '.')
        domain.erase(0, 1);
    if (strcasecmp(host.c_str(), domain.c_str()) == 0)
        return true;
    return tail && host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.' &&
           strcasecmp(host.c_str() + host.size() - domain.size(), domain.c_str()) == 0;
}

// The prefix must end at a path segment: "/app" covers "/app" and "/app/x" but not "/apple".
bool PathMatches(const std::string& requestPath, const std::string& cookiePath)
{
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

} // namespace

// Builds one tab-separated line in the Netscape cookie format; returns 1 if libcurl takes it, else
// 0. For host h and URL path "/", name n with data "abc; secure" gives h, FALSE, /, TRUE, 0, n,
// abc.
int CHttpX::SetCookie(const char* url, const char* name, const char* data)
{
    XLOG_FUNC_TRACE("CHttpX::SetCookie");
    CUrlParts parts;
    if (name == nullptr || *name == '\0' || data == nullptr || !SplitUrl(url, parts))
        return 0;
    // data: the value, then optional "; attribute" parts as a server's Set-Cookie line has them.
    std::stringstream in(data);
    std::string value, attribute;
    std::getline(in, value, ';');
    std::string domain = parts.host, tail = "FALSE", secure = "FALSE", expires = "0";
    // The default path is the URL path's directory without its final slash: "/a/b" gives "/a",
    // while "/a" gives "/", which must stay.
    std::string path = parts.path.substr(0, parts.path.rfind('/') + 1);
    if (path.size() > 1)
        path.pop_back();
    while (std::getline(in, attribute, ';')) {
        attribute = std::string(plat::TrimBlanks(attribute));
        // Without '=' this is npos and substr keeps the whole text as key, which is how a bare
        // "secure" is recognised. Keys other than the four below, such as max-age, are ignored.
        const size_t eq = attribute.find('=');
        const std::string key(plat::TrimBlanks(attribute.substr(0, eq)));
        const std::string text =
            eq == std::string::npos ? std::string() : std::string(plat::TrimBlanks(attribute.substr(eq + 1)));
        if (strcasecmp(key.c_str(), "path") == 0 && !text.empty())
            path = text;
        else if (strcasecmp(key.c_str(), "domain") == 0 && !text.empty())
            domain = text, tail = "TRUE";
        else if (strcasecmp(key.c_str(), "secure") == 0)
            secure = "TRUE";
        else if (strcasecmp(key.c_str(), "expires") == 0)
            expires = std::to_string(static_cast<long long>(curl_getdate(text.c_str(), nullptr)));
    }
    const std::string line = domain + "\t" + tail + "\t" + path + "\t" + secure + "\t" + expires + "\t" +
                             name + "\t" + std::string(plat::TrimBlanks(value));
    const CStoreHandle store;
    return store && curl_easy_setopt(store.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK ? 1 : 0;
}

std::string CHttpX::GetCookie(const std::string& url)
{
    XLOG_FUNC_TRACE("CHttpX::GetCookie");
    CUrlParts parts;
    if (!SplitUrl(url.c_str(), parts))
        return {};
    const CStoreHandle store;
    curl_slist* list = nullptr;
    if (!store || curl_easy_getinfo(store.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return {};
    // The caller owns the list libcurl returns; owned frees it on every way out.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(list, curl_slist_free_all);
    const long long now = static_cast<long long>(std::time(nullptr));
    std::string cookies;
    for (curl_slist* item = list; item != nullptr; item = item->next) {
        std::vector<std::string> f = Fields(item->data);
        // Fields up to f[6] are read below, in the order SetCookie writes them.
        if (f.size() < 7)
            continue;
        std::string& domain = f[0];
        // libcurl marks HttpOnly cookies with this ten-character prefix on the domain; left in
        // place, it would spoil the domain comparison.
        if (domain.rfind("#HttpOnly_", 0) == 0)
            domain.erase(0, 10);
        const long long expires = std::atoll(f[4].c_str());
        // f[1] tells whether subdomains count, f[3] limits a cookie to https, and expires 0 marks
        // a session cookie, which has no end date to test.
        if (!DomainMatches(parts.host, domain, f[1] == "TRUE") || !PathMatches(parts.path, f[2]) ||
            (f[3] == "TRUE" && !parts.https) || (expires != 0 && expires < now))
            continue;
        if (!cookies.empty())
            cookies += "; ";
        cookies += f[5] + "=" + f[6];
    }
    return cookies;
}
