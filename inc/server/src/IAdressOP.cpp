// CIAdressOP: the signed request frame of the open platform and the token exchange (see IAdressOP.h).
#include "inc/server/src/IAdressOP.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/toolsHelp/Sha1.h"
#include "inc/toolsHelp/StringCoding.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "platform/markup/Markup.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kNotInit = -2;
constexpr int kParseError = -50;
constexpr const char* kHeader =
    "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\nchannel: derazavo_ovqzpc\r\n";

// What a started request needs at its completion: the body it was remembered under in the once map,
// and the caller's user pointer.
struct tagSignedContext
{
    // The exact UTF-8 text passed to AddOnceMap; a copy that differed in a byte would leave its
    // entry in the map.
    std::string strBody;
    void* lpUser;
};

} // namespace

std::string CIAdressOP::UrlEncodeFromFlag(const std::string& text, const std::string& flag)
{
    // Only the first flag splits the text, so a value may hold the flag itself: "a=b=c" with "="
    // gives "a=" plus the encoded "b=c", that is "a=b%3Dc".
    const size_t at = text.find(flag);
    if (at == std::string::npos)
        return {};
    const size_t rest = at + flag.size();
    return text.substr(0, rest) + UrlEncode(text.substr(rest));
}

// A null key makes the call blocking, which is why the public methods pass their callback as key.
// Both ways share the signing and the once entry; they part only at the transport.
int CIAdressOP::PostSigned(const char* function, const char* path, const std::vector<Param>& params,
                           bool leadingAmp, const std::string& extraSecret, void* key, void* user,
                           std::string& reply)
{
    const auto config = CIConfig::GetConfigParam();
    if (config->PellowOPAPIUrl.empty()) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "Not Init!");
        return kNotInit;
    }

    // The signature covers the raw values, sorted by name; the secrets follow and are never sent.
    std::vector<Param> sorted = params;
    // Names must be unique: the comparison ignores the values and std::sort is not stable, so two
    // equal names could be signed in either order.
    std::sort(sorted.begin(), sorted.end(), [](const Param& a, const Param& b) { return a.first < b.first; });
    std::string signText;
    std::string names;
    for (const auto& [name, value] : sorted) {
        // Pairs are joined without a separator and unencoded: once=7 and version=1.0 sign as
        // "once=7version=1.0", while the body carries "&" between them.
        signText += name + "=" + value;
        names += names.empty() ? name : " " + name;
    }
    signText += config->PellowOPApp_secret + extraSecret;

    std::string body;
    for (const auto& [name, value] : params) {
        // For a=1 and b=2 the body starts "&a=1&b=2" with leadingAmp and "a=1&b=2" without.
        if (leadingAmp || !body.empty())
            body += "&";
        body += UrlEncodeFromFlag(name + "=" + value, "=");
    }
    body += "&signature=" + Sha1Hex(signText, false);
    // The signed texts carry secrets and tokens: only the parameter names reach the log.
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, function, "signed: %s", names.c_str());

    const std::string url = config->PellowOPAPIUrl + path;
    const std::string utf8Body = AnsiToUtf8(body);
    // Entered before the request goes out, because a started request can complete before the start
    // call returns. Each way out removes it again: after the blocking call, on a failed start, or
    // in SignedCompletion.
    CHttpX::AddOnceMap(utf8Body, signText);
    if (!key) {
        int status = -1;
        reply = CHttpX::SyncClientHTTPServer(tagSyncClientHTTPServerParam(url, kHeader, utf8Body, "POST", ""),
                                             status);
        CHttpX::DeleteOnceMap(utf8Body);
        return status;
    }
    auto context = std::make_unique<tagSignedContext>(tagSignedContext{utf8Body, user});
    const int started = CHttpX::AsyncClientHTTPServer(tagAsyncClientHTTPServerParam(
        url, kHeader, utf8Body, "POST", &CIAdressOP::SignedCompletion, key, context.get(), ""));
    // With no completion to come, the entry is removed here and the unique_ptr frees the context.
    if (started != 0) {
        CHttpX::DeleteOnceMap(utf8Body);
        return started;
    }
    // The completion may already have run and deleted the context on another thread, so nothing
    // may read through the pointer after a successful start; release only lets go of it.
    context.release(); // SignedCompletion owns it now
    return started;
}

void CIAdressOP::SignedCompletion(const std::string& body, int status, void* key, void* user,
                                  const std::string& statusText)
{
    // Takes back what PostSigned released, so the context is freed on every way out; user must be
    // that pointer and may be used once only.
    const std::unique_ptr<tagSignedContext> context(static_cast<tagSignedContext*>(user));
    CHttpX::DeleteOnceMap(context->strBody);
    CServerCallBack::AsyncServerCallback(body, status, key, context->lpUser, statusText);
}

int CIAdressOP::authGetToken(const tagAuthGetTokenParam&, tagAuthGetTokenRet& ret,
                             AuthGetTokenCallback callback, void* user)
{
    XLOG_FUNC_TRACE("CIAdressOP::authGetToken");
    std::string once;
    CToolsHelp::GetMD5_GUID(once);
    const auto config = CIConfig::GetConfigParam();
    // Body order; the signature sorts them by name.
    const std::vector<Param> params = {
        {"ssoToken", CLogin::getLoginInstance()->GetTokenByDomain("BrindleHao")},
        {"sdk_from", "C++"},
        {"app_key", config->PellowOPApp_key},
        {"version", "1.0"},
        {"once", once},
    };
    std::string reply;
    // No extra secret here: the access secret is what this exchange brings.
    const int result = PostSigned("CIAdressOP::authGetToken", "/auth/getToken.xml", params, false, "",
                                  reinterpret_cast<void*>(callback), user, reply);
    // With a callback, 0 means only that the request was started; ret is still unfilled.
    if (callback || result != 0)
        return result;
    return ParseAuthGetTokenRet(reply, ret);
}

int CIAdressOP::ParseAuthGetTokenRet(const std::string& reply, tagAuthGetTokenRet& ret)
{
    XLOG_FUNC_TRACE("CIAdressOP::ParseAuthGetTokenRet");
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(reply));
    // Set first so that ret carries the failure too when the root element is missing.
    ret.error_code = kParseError;
    if (!xml.FindElem("auth_getToken_response"))
        return kParseError;
    // A reply without error_code counts as success.
    ret.error_code = xml.FindChildElem("error_code") ? CServerFrame::Atoi(xml.GetChildData()) : 0;
    // FindChildElem searches onward from the current child, so without the reset a data element
    // standing before error_code would be missed.
    xml.ResetChildPos();
    // Without data the platform's code is returned and the tokens in ret stay as they were, so 0
    // alone does not prove that a pair arrived.
    if (!xml.FindChildElem("data"))
        return ret.error_code;
    xml.IntoElem();
    // Restarts at the first child each time, so the order of the elements does not matter; an
    // absent one reads as "".
    const auto child = [&xml](const char* name) {
        xml.ResetChildPos();
        return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
    };
    ret.access_token = child("access_token");
    ret.access_secret = child("access_secret");
    ret.expire_time = CServerFrame::Atoi(child("expire_time"));
    // A refusal or a half answer must not overwrite a working pair.
    if (ret.error_code == 0 && !ret.access_token.empty() && !ret.access_secret.empty()) {
        // PostList reads the pair back under these same two names, so they must change together.
        CLogin::getLoginInstance()->SetDomainToken("access_token", ret.access_token);
        CLogin::getLoginInstance()->SetDomainToken("access_secret", ret.access_secret);
    }
    return ret.error_code;
}
