// State of the open platform's stand-in (IAdressOP.cpp, IAuth.cpp), in tables of its own under
// the schema part "openplatform":
//
//   T_OP_ACCESS  access token -> account and access secret. The token is a session of T_SESSION of kind
//                "op" (so it expires like any other); the secret never leaves the server except in the
//                token reply, and signs every later request of the client.
//   T_OP_ONCE    once-values already seen, per application key: a signed request is accepted once.
//   T_OP_GROUP / T_OP_CONTACT  an account's address book as JSON objects, in the order tests set them.
//   T_OP_STAT    counters the tests read (session requests accepted and refused).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CCloud;

struct COpAccess
{
    int64_t accountId = 0;
    std::string secret;
};

class COpenPlatformStore
{
public:
    // Creates the tables once (a part that cannot be applied stops the start: CDatabase::SchemaFailure).
    static void ApplySchema(CCloud& cloud);

    // A new access token and secret of the account, valid for ttlSeconds; 0 or a store code.
    static int IssueAccess(CCloud& cloud, int64_t accountId, int64_t ttlSeconds, std::string& token,
                           std::string& secret);
    // The account and secret of a live access token.
    static std::optional<COpAccess> FindAccess(CCloud& cloud, const std::string& token);

    // True when once was not seen before for appKey (it is remembered now); false for a repeat or an
    // empty value.
    static bool TakeOnce(CCloud& cloud, const std::string& appKey, const std::string& once);

    // Replaces the account's groups and contacts (each entry a JSON object's text); 0 or SQLite's code.
    static int SetBook(CCloud& cloud, int64_t accountId, const std::vector<std::string>& groups,
                       const std::vector<std::string>& contacts);
    static std::vector<std::string> Groups(CCloud& cloud, int64_t accountId);
    static std::vector<std::string> Contacts(CCloud& cloud, int64_t accountId);

    static void Count(CCloud& cloud, const std::string& name);
    static int64_t Counter(CCloud& cloud, const std::string& name);
};

} // namespace localcloud
