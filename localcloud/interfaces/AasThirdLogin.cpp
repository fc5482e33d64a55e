// The sign-in with another service's credential, "/varrow/thirdlogin.do", on both ports.
//
// Over HTTP the exchange is encrypted: "x-SKey" holds the Base64 of the 16-byte session key
// enciphered with RSA-OAEP (SHA-256) under the sign-in certificate, "x-CertNotBefore" the not-before
// time of the certificates the client holds, and the body is AES-128-ECB (PKCS#7) under the session
// key; the reply is enciphered the same way. A key this server cannot open, or a not-before time that
// is not its certificate's, answers 9441 (fetch the certificates anew). Over HTTPS the body is plain
// and the reply is the uppercase hex of AES-128-ECB under the first 16 characters of
//   pin type "9":  HEX(MD5(token + AppointCode))
//   other types:   HEX(MD5(HEX(MD5(token)) + AppointCode))
// where token is what the client proved the account with: the digest "secinfo" for pin types "0" and
// "9", the credential "dycpwd" otherwise. A hand-over (pin type "2") proves the account with a
// credential the messenger's portal issued it for a service domain (a live "portal:<domain>" session
// of the same account), or with the one the control set.
//
// Request: <root><msisdn/>[<random/><secinfo/>]<version/><clienttype/><pintype/>[<dycpwd/>]<cpid/>...
// Refusals (plain): 9430 no such account, the account's status, 9432 wrong credential, 9434 with
// <clientVersion> when the client is older than a forced offer, 9441, 9443 a plain body over HTTP.
// Success: <root><return>0</return><token/>... with a new session of kind "third".
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/AasCipher.h"
#include "localcloud/interfaces/AasContext.h"
#include "localcloud/store/Ids.h"

namespace localcloud {

namespace {

constexpr size_t kSessionKeyBytes = 16;
constexpr const char* kHeartSeconds = "300";

struct CThirdRequest
{
    bool sealed = false;
    std::string sessionKey;
    pugi::xml_document doc;
};

// Opens an HTTP request's envelope; 0, or the code to refuse with.
int OpenSealed(CAasContext& context, CRequest& request, CThirdRequest& out)
{
    std::string key;
    if (!context.Cert().OpenSessionKey(request.Header("x-SKey"), key) || key.size() != kSessionKeyBytes ||
        request.Header("x-CertNotBefore") != context.Cert().NotBefore())
        return kAasCertificateOutdated;
    std::string plain;
    if (!CAasCipher::Decrypt(key, request.m_body, plain) || !out.doc.load_buffer(plain.data(), plain.size()))
        return kResultBadRequest;
    out.sealed = true;
    out.sessionKey = key;
    return 0;
}

int ReadRequest(CAasContext& context, CRequest& request, CThirdRequest& out)
{
    if (!request.Header("x-SKey").empty())
        return OpenSealed(context, request, out);
    // The credential in the clear only inside TLS.
    if (!request.m_tls)
        return kAasPlainOverHttp;
    return out.doc.load_buffer(request.m_body.data(), request.m_body.size()) ? 0 : kResultBadRequest;
}

void AddServerInfo(pugi::xml_node root, CCloud& cloud)
{
    pugi::xml_node info = root.append_child("serverinfo");
    AddText(info, "imsuser", "");
    AddText(info, "CabSyncmlURL", cloud.HttpUrl());
    AddText(info, "portalurl", cloud.HttpsUrl());
    AddText(info, "imsaddr", "");
    AddText(info, "svnuser", "");
    AddText(info, "svnpwd", "");
    AddText(info, "svnlist", "");
    AddText(info, "cabgroupurl", cloud.HttpUrl());
    AddText(info, "nduploadurl", cloud.HttpUrl());
    AddText(info, "liveupdateurl", cloud.HttpsUrl());
    AddText(info, "rifhttpsurl", cloud.HttpsUrl());
    AddText(info, "cabhttpurl", cloud.HttpUrl());
    AddText(info, "cabhttpsurl", cloud.HttpsUrl());
    AddText(info, "rifurl", cloud.HttpUrl());
    AddText(info, "xmppaddr", cloud.XmppAddress());
    AddText(info, "boshurl", cloud.HttpUrl() + "/http-bind");
}

std::string SessionReply(CAasContext& context, const CAccountRow& account, const CSessionRow& session,
                         const std::string& version)
{
    CCloud& cloud = context.Cloud();
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    AddText(root, "return", "0");
    AddText(root, "desc", "ok");
    AddText(root, "token", session.token);
    AddText(root, "imspwd", "");
    AddText(root, "sbc", "");
    AddText(root, "domain", CAasStore::kMessengerDomain);
    AddText(root, "svnlist", "");
    AddText(root, "svnuser", "");
    AddText(root, "svnpwd", "");
    AddText(root, "htslist", "");
    AddText(root, "userid", account.userId);
    AddText(root, "loginid", std::to_string(session.id));
    AddText(root, "heartime", kHeartSeconds);
    AddText(root, "expiretime", std::to_string(session.expires - session.issued));
    AddText(root, "deviceid", session.deviceId);
    AddText(root, "extSecInfo", "");
    AddText(root, "account", account.account);
    pugi::xml_node ext = root.append_child("userExtInfo");
    AddText(ext, "tmpTicket", CIds::RandomHex(16));
    AddText(ext, "passID", CIds::RandomHex(16));
    AddServerInfo(root, cloud);
    if (const auto offer = context.Store().Offer(); offer && VersionBelow(version, offer->version))
        AddClientOffer(root, *offer);
    return XmlText(doc);
}

bool CheckProof(CAasContext& context, int64_t accountId, const std::string& pintype, const std::string& proof)
{
    if (context.Store().CheckCredential(accountId, pintype, proof))
        return true;
    if (pintype != "2")
        return false;
    const auto portal = context.Cloud().Sessions().Find(proof);
    return portal && portal->accountId == accountId && portal->kind.rfind("portal:", 0) == 0;
}

// The HTTPS reply's key text: 32 hex digits, of which the cipher takes the first 16 characters.
std::string HttpsKeyText(const std::string& token, const std::string& appointCode, const std::string& pintype)
{
    if (pintype == "9")
        return CAasCipher::Md5Hex(token + appointCode);
    return CAasCipher::Md5Hex(CAasCipher::Md5Hex(token) + appointCode);
}

void ThirdLogin(CAasContext& context, CRequest& request, CReply& reply)
{
    context.Count(request.m_tls ? EAasCounter::ThirdLoginHttps : EAasCounter::ThirdLoginHttp);
    CThirdRequest in;
    if (const int refused = ReadRequest(context, request, in); refused != 0)
        return AasRefuse(reply, refused);
    const pugi::xml_node root = in.doc.child("root");
    const std::string pintype = root.child("pintype").text().get();
    const std::string version = root.child("version").text().get();
    const auto account = context.Cloud().Accounts().Find(root.child("msisdn").text().get());
    if (!account)
        return AasRefuse(reply, kAasAccountMissing);
    if (account->status != 0)
        return AasRefuse(reply, account->status);

    if (const auto offer = context.Store().Offer();
        offer && offer->forceUpdate == "1" && VersionBelow(version, offer->version)) {
        pugi::xml_document doc;
        pugi::xml_node answer = doc.append_child("root");
        AddText(answer, "return", std::to_string(kAasClientOffer));
        AddClientOffer(answer, *offer);
        return reply.Xml(doc);
    }

    const std::string proof = CAasStore::IsDigestPintype(pintype) ? root.child("secinfo").text().get()
                                                                  : root.child("dycpwd").text().get();
    if (!CheckProof(context, account->id, pintype, proof))
        return AasRefuse(reply, kAasWrongCredential);

    CSessionRow session;
    if (context.Cloud().Sessions().Issue(account->id, CIds::RandomHex(8), "third",
                                         context.Cloud().Settings().tokenTtlSeconds, session) != 0)
        return AasRefuse(reply, kResultInternal);
    const std::string plain = SessionReply(context, *account, session, version);

    std::string cipher;
    if (in.sealed) {
        if (!CAasCipher::Encrypt(in.sessionKey, plain, cipher))
            return AasRefuse(reply, kResultInternal);
        return reply.Text(200, cipher, "application/octet-stream");
    }
    if (!CAasCipher::Encrypt(HttpsKeyText(proof, context.AppointCode(), pintype), plain, cipher))
        return AasRefuse(reply, kResultInternal);
    reply.Text(200, CAasCipher::UpperHex(cipher), "text/html;charset=UTF-8");
}

} // namespace

void RegisterAasThirdLogin(CRouter& router, const std::shared_ptr<CAasContext>& context)
{
    // Not an XML route: over HTTP the body is enciphered.
    router.Add("POST", "/varrow/thirdlogin.do", EAuth::None,
               [context](CRequest& request, CReply& reply) { ThirdLogin(*context, request, reply); });
}

} // namespace localcloud
