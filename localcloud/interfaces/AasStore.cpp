// The authentication server's own tables in the local cloud's store (see AasStore.h).
#include "localcloud/interfaces/AasStore.h"

#include "localcloud/interfaces/AasCipher.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Statement.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace localcloud {

namespace {

// Stores credential digests per account and at most one client offer, and compares dotted
// versions. Open must apply this schema before the other database methods can find their tables.
// SetCredential and CheckCredential derive the row's kind through KindOf and the digest by the
// same pin type rule, so both must change together. Each method that runs a statement takes the
// database lock first and holds it until the statement is done.
const CSchemaPart& AasSchema()
{
    static const CSchemaPart part{"aas", {R"SQL(
CREATE TABLE T_AAS_CREDENTIAL (
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    KIND TEXT NOT NULL,
    DIGEST TEXT NOT NULL,
    PRIMARY KEY (ACCOUNT_ID, KIND));

CREATE TABLE T_AAS_CLIENT_OFFER (
    OFFER_ID INTEGER PRIMARY KEY CHECK (OFFER_ID = 1),
    NAME TEXT NOT NULL,
    VERSION TEXT NOT NULL,
    DESCRIPTION TEXT NOT NULL,
    URL TEXT NOT NULL,
    FORCE_UPDATE TEXT NOT NULL,
    MD5 TEXT NOT NULL,
    SIZE TEXT NOT NULL,
    UPDATE_MODE TEXT NOT NULL);
)SQL"}};
    return part;
}

// Pin types "0" and "9" prove the same digest, so they share one row.
std::string KindOf(const std::string& pintype)
{
    // Pin type "2" gives "pin2" and "8" gives "pin8", so these keep separate rows for one account.
    return CAasStore::IsDigestPintype(pintype) ? "digest" : "pin" + pintype;
}

// "4.6.0680" gives 4, 6, 680: base 10 is fixed, so a leading zero does not mean octal. A part
// without leading digits counts as 0, and an empty version gives no parts.
std::vector<long> VersionParts(const std::string& version)
{
    std::vector<long> parts;
    std::istringstream in(version);
    std::string part;
    while (std::getline(in, part, '.'))
        parts.push_back(std::strtol(part.c_str(), nullptr, 10));
    return parts;
}

} // namespace

int CAasStore::Open()
{
    return m_db.ApplySchema(AasSchema());
}

bool CAasStore::IsDigestPintype(const std::string& pintype)
{
    return pintype == "0" || pintype == "9";
}

std::string CAasStore::CredentialDigest(const std::string& credential)
{
    // The hash input must match the client's byte for byte, including the colon, or no proof of
    // type "0" or "9" can match.
    return CAasCipher::Sha1Hex(std::string(kMessengerDomain) + ":" + credential);
}

int CAasStore::SetCredential(int64_t accountId, const std::string& pintype, const std::string& credential)
{
    const std::string digest =
        IsDigestPintype(pintype) ? CredentialDigest(credential) : CAasCipher::Sha256Hex(credential);
    auto lock = m_db.Lock();
    // The primary key (ACCOUNT_ID, KIND) drives the upsert. Setting type "9" after type "0"
    // therefore replaces the same digest.
    CStatement st =
        m_db.Prepare("INSERT INTO T_AAS_CREDENTIAL (ACCOUNT_ID, KIND, DIGEST) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT (ACCOUNT_ID, KIND) DO UPDATE SET DIGEST = excluded.DIGEST");
    st.Bind(1, accountId).Bind(2, KindOf(pintype)).Bind(3, digest);
    return st.Run();
}

bool CAasStore::CheckCredential(int64_t accountId, const std::string& pintype, const std::string& proof)
{
    if (proof.empty())
        return false;
    // For types "0" and "9" the proof already is the digest and is compared as sent, so hex in
    // another letter case does not match. Other types send the credential itself, which is hashed
    // here.
    const std::string digest = IsDigestPintype(pintype) ? proof : CAasCipher::Sha256Hex(proof);
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT DIGEST FROM T_AAS_CREDENTIAL WHERE ACCOUNT_ID = ?1 AND KIND = ?2");
    st.Bind(1, accountId).Bind(2, KindOf(pintype));
    // Without a stored row Step is false and the check fails before any text is read.
    return st.Step() && st.Text(0) == digest;
}

int CAasStore::SetOffer(const CClientOffer& offer)
{
    auto lock = m_db.Lock();
    // The fixed OFFER_ID of 1, which the table's CHECK also demands, makes a new offer replace the
    // old one.
    CStatement st = m_db.Prepare("INSERT OR REPLACE INTO T_AAS_CLIENT_OFFER (OFFER_ID, NAME, VERSION, "
                                 "DESCRIPTION, URL, FORCE_UPDATE, MD5, "
                                 "SIZE, UPDATE_MODE) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    st.BindAll(offer.name, offer.version, offer.description, offer.url);
    st.Bind(5, offer.forceUpdate).Bind(6, offer.md5).Bind(7, offer.size).Bind(8, offer.updateMode);
    return st.Run();
}

int CAasStore::ClearOffer()
{
    auto lock = m_db.Lock();
    return m_db.Prepare("DELETE FROM T_AAS_CLIENT_OFFER").Run();
}

std::optional<CClientOffer> CAasStore::Offer()
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT NAME, VERSION, DESCRIPTION, URL, FORCE_UPDATE, MD5, SIZE, UPDATE_MODE "
                     "FROM T_AAS_CLIENT_OFFER WHERE OFFER_ID = 1");
    if (!st.Step())
        return std::nullopt;
    // The values are positional, so the SELECT's column order must stay that of the fields in
    // CClientOffer.
    return CClientOffer{st.Text(0), st.Text(1), st.Text(2), st.Text(3),
                        st.Text(4), st.Text(5), st.Text(6), st.Text(7)};
}

// The first differing part decides: "4.6.0680" is below "4.10" because 6 < 10. Missing parts count
// as 0, so "4.10" and "4.10.0" are equal and neither is below the other. An empty version is below
// "4.10", since 0 < 4.
bool VersionBelow(const std::string& a, const std::string& b)
{
    const std::vector<long> left = VersionParts(a);
    const std::vector<long> right = VersionParts(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const long l = i < left.size() ? left[i] : 0;
        const long r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r;
    }
    return false;
}

} // namespace localcloud
