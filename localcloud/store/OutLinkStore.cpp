// Share links, their code grants and download tickets (schema part "outlink").
#include "localcloud/store/OutLinkStore.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace localcloud {

namespace {

// Manages share links in three tables: the links, the accounts granted access by code, and the
// expiring download tickets. Link rows are read through one shared column list and ReadLink, which
// must agree in order. The code itself is never stored; SetCode and Create write its digest, and
// CheckCode compares digests. CheckCode does not record a grant, so the caller follows it with
// Grant and later asks HasGrant. Tickets carry their items as text, written by IssueTicket and
// parsed by RedeemTicket.
const char* const kLinkColumns =
    "SELECT L.LINK_NO, L.LINK_ID, L.OWNER_ID, A.ACCOUNT, L.OBJ_ID, L.OBJ_TYPE, L.LINK_TYPE, L.PUB_TYPE, "
    "L.CODE_DIGEST <> '', L.NAME, L.DESCRIPTION, L.DL_TIMES, L.CREATE_TIME, L.UPDATE_TIME FROM T_OUTLINK L "
    "JOIN T_ACCOUNT A ON A.ACCOUNT_ID = L.OWNER_ID ";

// Indexes follow the order of kLinkColumns, so a column added in the middle there shifts those
// after it here. Column 8 is the result of a comparison, which keeps the digest itself out of the
// row.
COutLinkRow ReadLink(const CStatement& st)
{
    COutLinkRow row;
    row.no = st.Int(0);
    row.linkId = st.Text(1);
    row.ownerId = st.Int(2);
    row.owner = st.Text(3);
    row.objId = st.Text(4);
    row.objType = static_cast<int>(st.Int(5));
    row.linkType = static_cast<int>(st.Int(6));
    row.pubType = static_cast<int>(st.Int(7));
    row.hasCode = st.Int(8) != 0;
    row.name = st.Text(9);
    row.description = st.Text(10);
    row.dlTimes = st.Int(11);
    row.createTime = st.Text(12);
    row.updateTime = st.Text(13);
    return row;
}

// Lower-case hexadecimal SHA-256 of the code; "" for no code.
std::string CodeDigest(const std::string& code)
{
    // The empty string doubles as the stored mark for "no code", so it must not be hashed.
    if (code.empty())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(code.data(), code.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        // A code that cannot be kept must not silently become "no code".
        std::fputs("localcloud: SHA-256 failed\n", stderr);
        std::abort();
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0x3f gives "3f" and each byte takes exactly two characters.
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// One "type:id" line per item, for example "1:abc". An id must not contain a line break, or
// DecodeItems would split it.
std::string EncodeItems(const std::vector<COutLinkItem>& items)
{
    std::string out;
    for (const COutLinkItem& item : items)
        out += std::to_string(item.objType) + ":" + item.objId + "\n";
    return out;
}

std::vector<COutLinkItem> DecodeItems(const std::string& text)
{
    std::vector<COutLinkItem> items;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first colon separates, so an id may contain colons itself. Lines without one
        // are skipped.
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            items.push_back({std::atoi(line.substr(0, colon).c_str()), line.substr(colon + 1)});
    }
    return items;
}

} // namespace

const CSchemaPart& COutLinkStore::Schema()
{
    // The key over link and account allows one grant per pair, which Grant relies on. Grants and
    // tickets refer to the link with ON DELETE CASCADE, so Delete names only T_OUTLINK.
    static const CSchemaPart part{"outlink",
                                  {
                                      R"SQL(
CREATE TABLE T_OUTLINK (
    LINK_NO INTEGER PRIMARY KEY,
    LINK_ID TEXT NOT NULL UNIQUE,
    OWNER_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    OBJ_ID TEXT NOT NULL,
    OBJ_TYPE INTEGER NOT NULL,
    LINK_TYPE INTEGER NOT NULL DEFAULT 0,
    PUB_TYPE INTEGER NOT NULL DEFAULT 1,
    CODE_DIGEST TEXT NOT NULL DEFAULT '',
    NAME TEXT NOT NULL DEFAULT '',
    DESCRIPTION TEXT NOT NULL DEFAULT '',
    DL_TIMES INTEGER NOT NULL DEFAULT 0,
    CREATE_TIME TEXT NOT NULL,
    UPDATE_TIME TEXT NOT NULL);
CREATE INDEX IX_OUTLINK_OWNER ON T_OUTLINK(OWNER_ID);

CREATE TABLE T_OUTLINK_GRANT (
    LINK_NO INTEGER NOT NULL REFERENCES T_OUTLINK(LINK_NO) ON DELETE CASCADE,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    PRIMARY KEY (LINK_NO, ACCOUNT_ID));

CREATE TABLE T_OUTLINK_TICKET (
    TICKET TEXT PRIMARY KEY,
    LINK_NO INTEGER NOT NULL REFERENCES T_OUTLINK(LINK_NO) ON DELETE CASCADE,
    ITEMS TEXT NOT NULL,
    EXPIRES INTEGER NOT NULL);
)SQL",
                                  }};
    return part;
}

std::string COutLinkStore::NewCode()
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string code;
    while (code.size() < 4) {
        unsigned char b = 0;
        if (RAND_bytes(&b, 1) != 1) {
            std::fputs("localcloud: RAND_bytes failed\n", stderr);
            std::abort();
        }
        // Bytes 252 to 255 are drawn again; keeping them would give '0' to '3' eight chances each
        // instead of seven. A byte of 47 leaves 11, the letter 'b'.
        if (b < 252) // 252 = 7 * 36: every character equally likely
            code += alphabet[b % 36];
    }
    return code;
}

// LINK_ID is UNIQUE, so a repeated random id fails the insert and comes back as an error code
// instead of replacing a link. Both times get the same stamp.
int COutLinkStore::Create(COutLinkRow& row, const std::string& code)
{
    auto lock = m_db.Lock();
    const std::string stamp = CClock::Stamp(m_clock.Now());
    row.linkId = CIds::RandomHex(8);
    CStatement st = m_db.Prepare(
        "INSERT INTO T_OUTLINK (LINK_ID, OWNER_ID, OBJ_ID, OBJ_TYPE, LINK_TYPE, PUB_TYPE, CODE_DIGEST, "
        "NAME, DESCRIPTION, CREATE_TIME, UPDATE_TIME) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
        "?10, ?10)");
    st.BindAll(row.linkId, row.ownerId, row.objId, row.objType, row.linkType);
    st.Bind(6, row.pubType)
        .Bind(7, CodeDigest(code))
        .Bind(8, row.name)
        .Bind(9, row.description)
        .Bind(10, stamp);
    if (const int rc = st.Run(); rc != 0)
        return rc;
    // Reading the link back fills what the caller did not supply: number, owner's account, hasCode
    // and times. Find locks again while this lock is held, so the database lock must allow the
    // same thread to re-enter.
    row = *Find(row.linkId);
    return 0;
}

std::optional<COutLinkRow> COutLinkStore::Find(const std::string& linkId)
{
    auto lock = m_db.Lock();
    // kLinkColumns ends with a space, so the condition can be appended directly.
    CStatement st = m_db.Prepare(std::string(kLinkColumns) + "WHERE L.LINK_ID = ?1");
    st.Bind(1, linkId);
    if (!st.Step())
        return std::nullopt;
    return ReadLink(st);
}

// Deleting a number that no link has changes nothing and still returns 0.
int COutLinkStore::Delete(int64_t linkNo)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("DELETE FROM T_OUTLINK WHERE LINK_NO = ?1");
    st.Bind(1, linkNo);
    return st.Run();
}

int COutLinkStore::SetCode(int64_t linkNo, const std::string& code)
{
    // The new code and the end of the old grants must be committed together; otherwise visitors
    // admitted by the former code could keep their access. Setting the same code again ends the
    // grants too.
    CTransaction tx(m_db);
    CStatement st =
        m_db.Prepare("UPDATE T_OUTLINK SET CODE_DIGEST = ?2, UPDATE_TIME = ?3 WHERE LINK_NO = ?1");
    st.Bind(1, linkNo).Bind(2, CodeDigest(code)).Bind(3, CClock::Stamp(m_clock.Now()));
    int rc = st.Run();
    if (rc != 0)
        return rc;
    CStatement grants = m_db.Prepare("DELETE FROM T_OUTLINK_GRANT WHERE LINK_NO = ?1");
    grants.Bind(1, linkNo);
    if ((rc = grants.Run()) != 0)
        return rc;
    return tx.Commit();
}

int COutLinkStore::Update(int64_t linkNo, const std::string& name, const std::string& description)
{
    auto lock = m_db.Lock();
    // An empty argument keeps the stored text, so neither field can be cleared this way.
    // UPDATE_TIME moves even when both are empty.
    CStatement st = m_db.Prepare(
        "UPDATE T_OUTLINK SET NAME = CASE WHEN ?2 = '' THEN NAME ELSE ?2 END, "
        "DESCRIPTION = CASE WHEN ?3 = '' THEN DESCRIPTION ELSE ?3 END, UPDATE_TIME = ?4 WHERE LINK_NO = ?1");
    st.Bind(1, linkNo).Bind(2, name).Bind(3, description).Bind(4, CClock::Stamp(m_clock.Now()));
    return st.Run();
}

int COutLinkStore::CountDownload(int64_t linkNo)
{
    auto lock = m_db.Lock();
    // The addition happens inside the statement, so no count is lost between a read and a write.
    // UPDATE_TIME stays as it is.
    CStatement st = m_db.Prepare("UPDATE T_OUTLINK SET DL_TIMES = DL_TIMES + 1 WHERE LINK_NO = ?1");
    st.Bind(1, linkNo);
    return st.Run();
}

bool COutLinkStore::CheckCode(int64_t linkNo, const std::string& code)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT CODE_DIGEST FROM T_OUTLINK WHERE LINK_NO = ?1");
    st.Bind(1, linkNo);
    if (!st.Step())
        return false;
    const std::string stored = st.Text(0);
    // A link without a code accepts whatever is passed, while an unknown link was refused above.
    // An empty code never matches a guarded link, since its digest is empty and the stored one is
    // not.
    return stored.empty() || stored == CodeDigest(code);
}

int COutLinkStore::Grant(int64_t linkNo, int64_t accountId)
{
    auto lock = m_db.Lock();
    // A visitor entering the code again already has the row; OR IGNORE turns that into success
    // instead of a key error.
    CStatement st =
        m_db.Prepare("INSERT OR IGNORE INTO T_OUTLINK_GRANT (LINK_NO, ACCOUNT_ID) VALUES (?1, ?2)");
    st.Bind(1, linkNo).Bind(2, accountId);
    return st.Run();
}

bool COutLinkStore::HasGrant(int64_t linkNo, int64_t accountId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT 1 FROM T_OUTLINK_GRANT WHERE LINK_NO = ?1 AND ACCOUNT_ID = ?2");
    st.Bind(1, linkNo).Bind(2, accountId);
    return st.Step();
}

std::vector<COutLinkRow> COutLinkStore::OfOwner(int64_t ownerId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare(std::string(kLinkColumns) + "WHERE L.OWNER_ID = ?1 ORDER BY L.LINK_NO");
    st.Bind(1, ownerId);
    std::vector<COutLinkRow> out;
    while (st.Step())
        out.push_back(ReadLink(st));
    return out;
}

std::string COutLinkStore::IssueTicket(int64_t linkNo, const std::vector<COutLinkItem>& items,
                                       int64_t ttlSeconds)
{
    auto lock = m_db.Lock();
    const int64_t now = m_clock.Now();
    // Clears expired tickets of all links, so the table does not grow without limit. The outcome
    // is not needed, because RedeemTicket checks the expiry itself.
    CStatement purge = m_db.Prepare("DELETE FROM T_OUTLINK_TICKET WHERE EXPIRES <= ?1");
    purge.Bind(1, now);
    purge.Run();
    const std::string ticket = CIds::RandomHex(16);
    CStatement st = m_db.Prepare(
        "INSERT INTO T_OUTLINK_TICKET (TICKET, LINK_NO, ITEMS, EXPIRES) VALUES (?1, ?2, ?3, ?4)");
    // With now at 1000 and 60 seconds to live, EXPIRES is 1060: the ticket works at 1059 and no
    // longer at 1060.
    st.Bind(1, ticket).Bind(2, linkNo).Bind(3, EncodeItems(items)).Bind(4, now + ttlSeconds);
    return st.Run() == 0 ? ticket : std::string();
}

// Reads the ticket without deleting it, so the same one can be used repeatedly until it expires.
// linkId and items are left untouched when the result is false.
bool COutLinkStore::RedeemTicket(const std::string& ticket, std::string& linkId,
                                 std::vector<COutLinkItem>& items)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT L.LINK_ID, T.ITEMS FROM T_OUTLINK_TICKET T "
                     "JOIN T_OUTLINK L ON L.LINK_NO = T.LINK_NO WHERE T.TICKET = ?1 AND T.EXPIRES > ?2");
    st.Bind(1, ticket).Bind(2, m_clock.Now());
    if (!st.Step())
        return false;
    linkId = st.Text(0);
    items = DecodeItems(st.Text(1));
    return true;
}

} // namespace localcloud
