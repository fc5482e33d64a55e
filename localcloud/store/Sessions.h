// Sessions of the local cloud: a token that authorises requests until it expires or is revoked, and
// a refresh token that trades an old session for a new one. A session may be tied to a device id and
// has a kind (the sign-in that issued it, for example "aas"), so later routes can tell them apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CClock;
class CDatabase;

struct CSessionRow
{
    int64_t id = 0;
    int64_t accountId = 0;
    std::string account;
    std::string token;
    std::string refreshToken;
    std::string deviceId;
    std::string kind;
    int64_t issued = 0;
    int64_t expires = 0;
    bool revoked = false;
};

class CSessions
{
public:
    CSessions(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    // 0 or SQLite's code; out receives the new session.
    int Issue(int64_t accountId, const std::string& deviceId, const std::string& kind, int64_t ttlSeconds,
              CSessionRow& out);
    // A usable session: known, not revoked, not expired.
    std::optional<CSessionRow> Find(const std::string& token);
    // Revokes the session of the refresh token and issues a new one of the same account, device and
    // kind; kResultAuthFailed when the refresh token is unknown or already used.
    int Refresh(const std::string& refreshToken, int64_t ttlSeconds, CSessionRow& out);
    // 0, or kResultAuthFailed for an unknown token.
    int Revoke(const std::string& token);
    // Makes a session expire now (tests of expiry and refresh).
    int Expire(const std::string& token);

private:
    std::optional<CSessionRow> FindAny(const char* column, const std::string& value);

    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
