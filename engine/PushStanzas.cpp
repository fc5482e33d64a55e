// The push clients' stanzas and BOSH bodies (PushStanzas.h).
#include "engine/PushStanzas.h"

#include "platform/markup/Markup.h"

#include <openssl/evp.h>

namespace {

// Builds the texts the push clients send, either over a lasting XMPP stream or as BOSH requests.
// The functions keep no state, so request ids, the session id and the ping id come from the
// caller. Both transports sign in with the credential of BuildPushCredential, placed in the same
// auth element by AddAuth. A BOSH session begins with the session body, whose reply brings the sid
// that the auth and poll bodies carry.
constexpr char kSaslNamespace[] = "urn:ietf:params:xml:ns:xmpp-sasl";
constexpr char kBoshNamespace[] = "http://jabber.org/protocol/httpbind";
constexpr char kBoshXmppNamespace[] = "urn:xmpp:xbosh:simplified";

// Adds the element at xml's current level: on top for a bare stanza, inside the body once the
// caller has gone into it.
void AddAuth(CMarkup& xml, const std::string& credential, const std::string& resource)
{
    xml.AddElem("auth", credential);
    xml.AddAttrib("xmlns", kSaslNamespace);
    xml.AddAttrib("mechanism", "TOKEN");
    xml.AddAttrib("resource", resource);
}

} // namespace

std::string BuildPushCredential(const std::string& account, const std::string& domain,
                                const std::string& token)
{
    const std::string plain = "pc:" + account + "@" + domain + ":" + token;
    // Base64 makes four characters of every three bytes begun, and EVP_EncodeBlock adds a NUL: 10
    // bytes need 4 * 4 + 1 = 17.
    std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                  reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    // The returned length leaves out the NUL, so the resize cuts it off; a failure yields an empty
    // string.
    encoded.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return encoded;
}

// Joined as text because the element has to stay open for the whole session; BuildStreamClose
// supplies its end tag.
std::string BuildStreamHeader(const std::string& domain)
{
    return "<?xml version='1.0'?><stream:stream to='" + domain +
           "' xmlns='jabber:client:simplified' xmlns:stream='http://etherx.jabber.org/streams' "
           "version='1.0'>";
}

std::string BuildAuthStanza(const std::string& credential, const std::string& resource)
{
    CMarkup xml;
    AddAuth(xml, credential, resource);
    return xml.GetDoc();
}

std::string BuildPingStanza(const std::string& account, const std::string& resource,
                            const std::string& domain, int pingId)
{
    CMarkup xml;
    xml.AddElem("iq");
    xml.AddAttrib("from", account + "@" + domain + "/" + resource);
    xml.AddAttrib("to", domain);
    xml.AddAttrib("id", pingId);
    xml.AddAttrib("type", "get");
    xml.AddChildElem("ping");
    // Set on the child, since AddAttrib would put the namespace on the iq element.
    xml.AddChildAttrib("xmlns", "urn:xmpp:ping");
    return xml.GetDoc();
}

std::string BuildStreamClose()
{
    return "</stream:stream>";
}

// Carries no sid, as this request is the one that opens the session. With hold 1 and wait 30 the
// server may keep one request unanswered for up to 30 seconds.
std::string BuildBoshSessionBody(const std::string& account, const std::string& domain, int rid)
{
    CMarkup xml;
    xml.AddElem("body");
    xml.AddAttrib("rid", rid);
    xml.AddAttrib("content", "text/xml; charset=utf-8");
    xml.AddAttrib("from", account + "@" + domain);
    xml.AddAttrib("hold", "1");
    xml.AddAttrib("to", domain);
    xml.AddAttrib("xmpp:version", "1.0");
    xml.AddAttrib("wait", "30");
    xml.AddAttrib("xmlns", kBoshNamespace);
    xml.AddAttrib("xmlns:xmpp", kBoshXmppNamespace);
    return xml.GetDoc();
}

std::string BuildBoshAuthBody(const std::string& credential, const std::string& resource, int rid,
                              const std::string& sid, const std::string& domain)
{
    CMarkup xml;
    xml.AddElem("body");
    xml.AddAttrib("rid", rid);
    xml.AddAttrib("sid", sid);
    xml.AddAttrib("xmpp:version", "1.0");
    xml.AddAttrib("from", domain);
    xml.AddAttrib("xmlns", kBoshNamespace);
    xml.AddAttrib("xmlns:xmpp", kBoshXmppNamespace);
    // Without this step auth would be added beside the body, not within it.
    xml.IntoElem();
    AddAuth(xml, credential, resource);
    return xml.GetDoc();
}

// An empty body: it only gives the server a request to answer when it has something to deliver. As
// in all BOSH requests, rid must go up by one from the request before.
std::string BuildBoshPollBody(int rid, const std::string& sid, const std::string& domain)
{
    CMarkup xml;
    xml.AddElem("body");
    xml.AddAttrib("rid", rid);
    xml.AddAttrib("sid", sid);
    xml.AddAttrib("xmlns", kBoshNamespace);
    xml.AddAttrib("to", domain);
    return xml.GetDoc();
}
