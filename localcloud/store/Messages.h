// The message store of the local cloud: the SMS and MMS an account backed up (T_MSG), the parts of
// each MMS with their content as Base64 text (T_MSG_PART) and the delivery receipts (T_MSG_RPT), in a
// schema part of its own ("message"). The message interfaces (interfaces/IMsg*.cpp) are its only
// users.
//
// A message's texts are kept by the names of the uniMsg elements that carry them (msgID, snd, rcv,
// ttl, ctlg, rdFlg, ...), as the client sent them; the store gives meaning only to these: msgID (unique
// per account), ctlg (the message's folder), t (yyyyMMddHHmmss, the order of listings), rdFlg ("1" is
// read, anything else unread), snd/rcv (the correspondent is rcv when the account itself sent the
// message, else snd). Every change advances the account's message entity tag.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;

// A message id the account does not have (the client's error table has no code for messages).
inline constexpr int kResultMessageMissing = 201009404;
// A message id the account uses already (only the test-control route chooses ids).
inline constexpr int kResultMessageExists = 201009405;

struct CMsgPartRow
{
    std::string sn;
    std::string name;
    std::string size; // decoded bytes, as decimal text
    std::string type;
    std::string cid;
    std::string phyFileId; // given by the store
    std::string content;   // Base64 text; empty when loaded without contents
    bool byUrl = false;    // served from its address, never inline
};

struct CMsgReceipt
{
    std::string rcv;
    std::string stat;
};

struct CMsgRow
{
    int64_t no = 0;
    std::map<std::string, std::string> fields; // uniMsg element -> text
    std::vector<CMsgPartRow> parts;
    std::vector<CMsgReceipt> receipts;

    std::string Get(const std::string& name) const;
};

// Which messages: an empty text matches everything. peer selects the messages exchanged with one
// correspondent of self (the account's own number).
struct CMsgFilter
{
    std::string ctlg;
    std::string mType;
    std::string lType;
    std::string dFlg;
    std::string rdFlg;
    std::string impt;
    std::string snd;
    std::string rcv;
    std::string bTime; // t >= bTime
    std::string eTime; // t <= eTime
    std::string peer;
    std::string self;
    bool descending = false; // newest first
};

// One correspondent of the account with its counts and its latest message.
struct CMsgContactRow
{
    std::string peer;
    int64_t count = 0;
    int64_t unread = 0;
    std::string maxTime;
    std::string mType;
    std::string ttl;
};

class CMessages
{
public:
    CMessages(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    // The uniMsg elements the store keeps, in the order a message lists them.
    static const std::vector<std::string>& FieldNames();

    // Applies the store's schema part; 0 or SQLite's code.
    int Open();

    // Stores a message of the account with its parts (each part's content Base64 text). An empty msgID
    // gets a new id; a given one must be free (kResultMessageExists). row receives the ids.
    int Add(int64_t accountId, CMsgRow& row);
    // The message with its parts (contents when withContent) and receipts.
    std::optional<CMsgRow> Find(int64_t accountId, const std::string& msgId, bool withContent);
    // Positions first..last (from 1) of the matching messages in time order (parts without contents);
    // count and unread cover every matching message. 0 or SQLite's code.
    int List(int64_t accountId, const CMsgFilter& filter, int64_t first, int64_t last,
             std::vector<CMsgRow>& out, int64_t& count, int64_t& unread);
    // How many messages the account keeps.
    int64_t Count(int64_t accountId);
    // How many messages match, and how many of them are unread. 0 or SQLite's code.
    int Counts(int64_t accountId, const CMsgFilter& filter, int64_t& count, int64_t& unread);
    // The ids of every matching message.
    std::vector<std::string> Ids(int64_t accountId, const CMsgFilter& filter);
    // Sets one kept element (rdFlg, cmnt, ctlg, ...) of the listed messages: all or none;
    // kResultMessageMissing when one is not the account's. 0 or SQLite's code otherwise.
    int SetField(int64_t accountId, const std::vector<std::string>& msgIds, const std::string& field,
                 const std::string& value);
    // Deletes the listed messages that the account has (with their parts and receipts); deleted gets
    // their number. 0 or SQLite's code.
    int Delete(int64_t accountId, const std::vector<std::string>& msgIds, int64_t& deleted);
    // Stores receipts of a message, replacing earlier ones of the same recipient; kResultMessageMissing
    // for an unknown message.
    int SetReceipts(int64_t accountId, const std::string& msgId, const std::vector<CMsgReceipt>& receipts);
    // A part of one of the account's messages, with its content.
    std::optional<CMsgPartRow> FindPart(int64_t accountId, const std::string& phyFileId);
    // Correspondents of the matching messages (filter.self set), latest first, positions first..last.
    int Contacts(int64_t accountId, const CMsgFilter& filter, int64_t first, int64_t last,
                 std::vector<CMsgContactRow>& out);
    // The folders (ctlg) the account's messages are filed in, sorted.
    std::vector<std::string> Catalogs(int64_t accountId);
    // The account's message entity tag: the number of changes so far.
    int64_t ChangeTag(int64_t accountId);

private:
    int LoadParts(CMsgRow& row, bool withContent);
    // Advances the account's message entity tag; inside the change's transaction.
    int Touch(int64_t accountId);

    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
