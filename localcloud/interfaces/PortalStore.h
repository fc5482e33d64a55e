// State of the portal stand-ins (messenger portal, account portal, registration): the messenger
// identities of accounts and the short-lived codes the portals hand out (picture codes, account
// portal send codes, dynamic passwords). Tables of their own under the schema part "portal".
//
// A messenger identity belongs to an account of T_ACCOUNT and knows the account by its number, its
// messenger number (sid) and its e-mail. The password is kept only as the first digest of the
// portal's sign-in proof, HEX(SHA-1(AasVerifyDomain ":" password)), the way the local cloud keeps
// PWD_MD5 for the password sign-in. Credentials the portals issue are sessions of T_SESSION whose kind
// names them: "portal:<domain>" per service domain, "ssic" for the portal session cookie, "st" for the
// account portal's service ticket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CCloud;

struct CPortalUser
{
    int64_t accountId = 0;
    std::string account;
    std::string sid;
    std::string email;
    std::string userId; // the messenger's numeric user id
    std::string digest; // HEX(SHA-1(domain ":" password))
    int fails = 0;      // wrong passwords in a row
};

class CPortalStore
{
public:
    // Creates the tables once (a part that cannot be applied stops the start: CDatabase::SchemaFailure).
    static void ApplySchema(CCloud& cloud);

    // Creates or replaces the identity of user.accountId; 0 or SQLite's code.
    static int SetUser(CCloud& cloud, const CPortalUser& user);
    // By "ACCOUNT" (the account number), "SID" or "EMAIL"; the empty text matches nobody.
    static std::optional<CPortalUser> Find(CCloud& cloud, const std::string& column,
                                           const std::string& value);
    static std::optional<CPortalUser> FindByAccountId(CCloud& cloud, int64_t accountId);
    static int SetFails(CCloud& cloud, int64_t accountId, int fails);

    // Short-lived codes by kind and id ("pic" and a picture id, "reg" and an account, ...): a new code
    // replaces the one of the same kind and id.
    static int PutCode(CCloud& cloud, const std::string& kind, const std::string& id, const std::string& code,
                       int64_t ttlSeconds);
    // True, and the code used up, when it is the live code of that kind and id.
    static bool TakeCode(CCloud& cloud, const std::string& kind, const std::string& id,
                         const std::string& code);
    // The live code of that kind and id, "" when none (for the tests' control route).
    static std::string PeekCode(CCloud& cloud, const std::string& kind, const std::string& id);

    // HEX(SHA-1(bytes)), uppercase.
    static std::string Sha1Hex(const std::string& bytes);
    // The raw bytes of uppercase or lowercase hex text ("" for text that is not hex).
    static std::string HexBytes(const std::string& hex);
};

} // namespace localcloud
