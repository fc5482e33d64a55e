// Everything the push clients put on the wire: the XMPP stream header, auth stanza, ping and stream
// close (CXmppClient, sent over CXmppSocket) and the three BOSH bodies (CBoshClient, posted through
// OSLib::CCUrl). The service speaks a reduced XMPP ("jabber:client:simplified", SASL mechanism TOKEN,
// BOSH bodies in "urn:xmpp:xbosh:simplified"); every text is sent byte for byte as built here.
#pragma once

#include <string>

// The push service's domain and the address tried when the login names no XMPP server.
inline constexpr char kPushDomain[] = "push.tansy";
inline constexpr char kPushDefaultAddress[] = "127.0.0.1";
inline constexpr int kPushDefaultPort = 2699;

// Base64 of "pc:" + account + "@" + domain + ":" + token. The plain text is never logged.
std::string BuildPushCredential(const std::string& account, const std::string& domain,
                                const std::string& token);

std::string BuildStreamHeader(const std::string& domain);
std::string BuildAuthStanza(const std::string& credential, const std::string& resource);
std::string BuildPingStanza(const std::string& account, const std::string& resource,
                            const std::string& domain, int pingId);
std::string BuildStreamClose();
std::string BuildBoshSessionBody(const std::string& account, const std::string& domain, int rid);
std::string BuildBoshAuthBody(const std::string& credential, const std::string& resource, int rid,
                              const std::string& sid, const std::string& domain);
std::string BuildBoshPollBody(int rid, const std::string& sid, const std::string& domain);
