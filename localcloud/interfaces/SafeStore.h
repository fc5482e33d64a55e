// The app password ("safe box") of the local cloud's accounts: its digest (the uppercase
// HEX(SHA-256(password)) the client sends; the password itself never arrives), the count of failed
// sign-ins since the last good one, and the app-password sessions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CClock;
class CDatabase;

struct CAppPassword
{
    std::string digest;
    int failures = 0;
};

class CSafeStore
{
public:
    CSafeStore(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    // Applies the store's schema part; 0 or SQLite's code.
    int Open();

    std::optional<CAppPassword> Password(int64_t accountId);
    // Sets the digest and clears the failure count; 0 or SQLite's code.
    int SetPassword(int64_t accountId, const std::string& digest);
    // The failure count after this failure.
    int AddFailure(int64_t accountId);
    int ClearFailures(int64_t accountId);

    // A new app-password session id, "" on failure.
    std::string OpenSession(int64_t accountId, int64_t ttlSeconds);
    bool SessionLive(int64_t accountId, const std::string& sessionId);
    int CloseSession(int64_t accountId, const std::string& sessionId);

private:
    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
