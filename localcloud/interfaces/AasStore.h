// What the local cloud's authentication server keeps besides accounts and sessions: the credentials
// of the sign-in with another service's credential, and the new client it offers to old ones.
//
// A credential is kept only as a digest: for the pin types that send a digest ("0" and "9") the very
// digest the client sends, HEX(SHA-1(messenger domain ":" credential)); for the others (the
// messenger's credential "2", an SMS dynamic password "8") HEX(SHA-256(credential)), per pin type.
// Tests set them through the control route (AasControl.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CDatabase;

struct CClientOffer
{
    std::string name;
    std::string version;
    std::string description;
    std::string url;
    std::string forceUpdate; // "1": a client below this version must install it before signing in
    std::string md5;
    std::string size;
    std::string updateMode;
};

class CAasStore
{
public:
    // The messaging service's domain at the front of the credential digest (the client uses the same).
    static constexpr const char* kMessengerDomain = "chirrup.quorlane.com";

    explicit CAasStore(CDatabase& db) : m_db(db) {}

    // Applies the store's schema part; 0 or SQLite's code.
    int Open();

    // Sets the credential of pin type pintype for the account; 0 or SQLite's code.
    int SetCredential(int64_t accountId, const std::string& pintype, const std::string& credential);
    // True when proof (the digest for "0"/"9", the credential itself otherwise) matches.
    bool CheckCredential(int64_t accountId, const std::string& pintype, const std::string& proof);

    int SetOffer(const CClientOffer& offer);
    int ClearOffer();
    std::optional<CClientOffer> Offer();

    // Digest forms of a credential.
    static bool IsDigestPintype(const std::string& pintype);
    static std::string CredentialDigest(const std::string& credential);

private:
    CDatabase& m_db;
};

// True when dotted version a is below b, comparing the numbers of each part ("4.6.0680" < "4.10").
bool VersionBelow(const std::string& a, const std::string& b);

} // namespace localcloud
