// Names, descriptions, tags, links and filtered lists of the local cloud's files.
#include "localcloud/store/ContentMeta.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/DiskMoves.h"
#include "localcloud/store/Statement.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace localcloud {

namespace {

std::string Lower(std::string text)
{
    // tolower is undefined for negative values, so each byte, such as one of a UTF-8 sequence,
    // goes in as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::string CContentMeta::SuffixLower(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // "a.tar.GZ" gives "gz". For "name." the substring starts at the very end of the text, which
    // substr allows and answers with "".
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

const CSchemaPart& CContentMeta::Schema()
{
    // POS keeps the tags in the order given and lets a file hold the same tag twice. CONTENT_NO
    // alone is the key of T_CONTENT_LINK, so a file stands for at most one original.
    // REAL_CONTENT_ID is plain text without a foreign key: the link's row does not depend on the
    // original's row.
    static const CSchemaPart part{"content_meta",
                                  {
                                      R"SQL(
CREATE TABLE T_CONTENT_TAG (
    CONTENT_NO INTEGER NOT NULL REFERENCES T_CONTENT(CONTENT_NO) ON DELETE CASCADE,
    POS INTEGER NOT NULL,
    TAG TEXT NOT NULL,
    PRIMARY KEY (CONTENT_NO, POS));
CREATE INDEX IX_CONTENT_TAG ON T_CONTENT_TAG(TAG);

CREATE TABLE T_CONTENT_LINK (
    CONTENT_NO INTEGER PRIMARY KEY REFERENCES T_CONTENT(CONTENT_NO) ON DELETE CASCADE,
    REAL_CONTENT_ID TEXT NOT NULL);
)SQL",
                                  }};
    return part;
}

std::string CContentMeta::ContentTypeOf(const std::string& name)
{
    static const std::set<std::string> pictures = {"jpg", "jpeg", "png",  "gif", "bmp",
                                                   "tif", "tiff", "webp", "heic"};
    static const std::set<std::string> audio = {"mp3", "wav", "wma", "flac", "aac", "ogg", "m4a", "amr"};
    static const std::set<std::string> video = {"mp4",  "avi", "mkv", "mov", "wmv",
                                                "rmvb", "3gp", "flv", "mpg", "mpeg"};
    static const std::set<std::string> documents = {"txt", "doc",  "docx", "xls", "xlsx",
                                                    "ppt", "pptx", "pdf",  "wps", "rtf"};
    // The sets hold lower-case suffixes, so the lookup must use the lower-case form. A name
    // without a suffix is in none of them and ends as "5".
    const std::string suffix = SuffixLower(name);
    if (pictures.count(suffix))
        return "1";
    if (audio.count(suffix))
        return "2";
    if (video.count(suffix))
        return "3";
    if (documents.count(suffix))
        return "4";
    return "5";
}

std::vector<std::string> CContentMeta::Tags(int64_t contentNo)
{
    // Files calls this while it holds the lock itself, so the lock has to stay one that the same
    // thread can take again.
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT TAG FROM T_CONTENT_TAG WHERE CONTENT_NO = ?1 ORDER BY POS");
    st.Bind(1, contentNo);
    std::vector<std::string> tags;
    while (st.Step())
        tags.push_back(st.Text(0));
    return tags;
}

std::string CContentMeta::RealContentId(int64_t contentNo)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT REAL_CONTENT_ID FROM T_CONTENT_LINK WHERE CONTENT_NO = ?1");
    st.Bind(1, contentNo);
    return st.Step() ? st.Text(0) : std::string();
}

// Every failure returns before the commit and before out is assigned, so the caller's vector
// changes only on success. The changes are collected on the way and published once the
// transaction's block has ended.
int CContentMeta::Update(const CChangeOrigin& origin, const std::vector<CFileUpdate>& updates,
                         std::vector<CContentRow>& out)
{
    std::vector<CChange> changes;
    std::vector<CContentRow> changed;
    {
        CTransaction tx(m_db);
        const std::string stamp = CClock::Stamp(m_clock.Now());
        // One after the other, each seeing the ones before: two files given one name in one request
        // are refused like a name already taken.
        for (const CFileUpdate& update : updates) {
            // The lookup is by account, so another account's file is reported as missing, just
            // like a deleted one.
            const auto file = m_disk.FindContent(origin.accountId, update.contentId);
            if (!file || file->tombstoned)
                return kResultContentMissing;
            const std::string name = update.name.value_or(file->name);
            if (!CDisk::IsValidName(name))
                return kResultBadFileName;
            const auto folder = m_disk.FindCatalog(origin.accountId, file->catalogId);
            // Without this test a file that keeps its name would find its own row and be refused.
            // Because updates apply one by one, two files of a folder cannot swap names in one
            // request: renaming "a.txt" to "b.txt" still finds the live "b.txt".
            if (name != file->name) {
                CStatement taken = m_db.Prepare(
                    "SELECT 1 FROM T_CONTENT WHERE CATALOG_NO = ?1 AND NAME = ?2 AND TOMBSTONED = 0");
                taken.Bind(1, folder->no).Bind(2, name);
                if (taken.Step())
                    return kResultNameExists;
            }
            // The journal comes first because its sequence number becomes the entity tag of both
            // the file and its folder. An update that changes only tags or the description takes a
            // number too.
            const CChange change =
                m_journal.Record(origin, EItemKind::Content, file->contentId, file->catalogId,
                                 name != file->name ? EChangeOp::Rename : EChangeOp::Update);
            if (change.seq == 0)
                return kResultInternal;
            changes.push_back(change);
            const std::string etag = std::to_string(change.seq);
            CStatement st = m_db.Prepare("UPDATE T_CONTENT SET NAME = ?2, DESCRIPTION = ?3, ETAG = ?4, "
                                         "UPDATE_TIME = ?5 WHERE CONTENT_NO = ?1");
            st.Bind(1, file->no).Bind(2, name).Bind(3, update.description.value_or(file->description));
            st.Bind(4, etag).Bind(5, stamp);
            int rc = st.Run();
            // The folder gets the same tag and stamp as the file, but only after the file's row
            // was written; rc keeps the first failure.
            if (rc != 0 || (rc = CDiskMoves::Touch(m_db, folder->no, etag, stamp)) != 0)
                return rc;
            // An empty list removes all tags, whereas an absent one leaves them alone. The old
            // rows go first, since the new ones count POS from 0 again and would collide with them
            // on the primary key.
            if (update.tags) {
                CStatement clear = m_db.Prepare("DELETE FROM T_CONTENT_TAG WHERE CONTENT_NO = ?1");
                clear.Bind(1, file->no);
                if ((rc = clear.Run()) != 0)
                    return rc;
                for (size_t i = 0; i < update.tags->size(); ++i) {
                    CStatement add =
                        m_db.Prepare("INSERT INTO T_CONTENT_TAG (CONTENT_NO, POS, TAG) VALUES (?1, ?2, ?3)");
                    add.Bind(1, file->no).Bind(2, static_cast<int64_t>(i)).Bind(3, (*update.tags)[i]);
                    if ((rc = add.Run()) != 0)
                        return rc;
                }
            }
            // Read back inside the transaction so that the row carries the new name and tag. The
            // id was found above and is not changed by the update, so the result is dereferenced
            // directly.
            changed.push_back(*m_disk.FindContent(origin.accountId, update.contentId));
        }
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    // Only after the commit, so listeners are not told of changes that were rolled back.
    m_journal.Publish(changes);
    out = std::move(changed);
    return 0;
}

int CContentMeta::AddLinks(const CChangeOrigin& origin, const std::string& catalogId,
                           const std::vector<std::string>& contentIds, std::vector<std::string>& newIds)
{
    std::vector<CChange> changes;
    std::vector<std::string> made;
    {
        CTransaction tx(m_db);
        for (const std::string& id : contentIds) {
            const auto file = m_disk.FindContent(origin.accountId, id);
            if (!file || file->tombstoned)
                return kResultContentMissing;
            // A link must name a real file, never another link, so following REAL_CONTENT_ID takes
            // one step. All ids are checked before the first copy is made.
            if (!RealContentId(file->no).empty())
                return kResultLinkOfLink;
        }
        CDiskMoves moves(m_db, m_clock, m_journal, m_disk);
        if (const int rc = moves.CopyFilesIn(origin, contentIds, catalogId, made, changes); rc != 0)
            return rc;
        // CopyFilesIn makes one copy per distinct id, in the order of their first mention.
        std::vector<std::string> originals;
        for (const std::string& id : contentIds) {
            // Rebuilds the order of made so that both lists pair by index: ids A, B, A give
            // originals A, B and two copies, and made[1] is linked to B.
            if (std::find(originals.begin(), originals.end(), id) == originals.end())
                originals.push_back(id);
        }
        for (size_t i = 0; i < made.size(); ++i) {
            CStatement st =
                m_db.Prepare("INSERT INTO T_CONTENT_LINK (CONTENT_NO, REAL_CONTENT_ID) VALUES (?1, ?2)");
            st.Bind(1, m_disk.FindContent(origin.accountId, made[i])->no).Bind(2, originals[i]);
            if (const int rc = st.Run(); rc != 0)
                return rc;
        }
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    m_journal.Publish(changes);
    newIds = std::move(made);
    return 0;
}

int CContentMeta::Files(int64_t accountId, const CFileFilter& filter, bool descending, int64_t first,
                        int64_t last, std::vector<CContentRow>& out, int64_t& total)
{
    auto lock = m_db.Lock();
    // The sort direction cannot be a bound parameter, so one of two fixed words is put into the
    // text. CONTENT_ID decides between equal names from different folders, which keeps the
    // numbering the same from one page to the next.
    CStatement st =
        m_db.Prepare(std::string("SELECT CONTENT_ID, CONTENT_NO FROM T_CONTENT WHERE ACCOUNT_ID = ?1 "
                                 "AND TOMBSTONED = 0 ORDER BY NAME ") +
                     (descending ? "DESC" : "ASC") + ", CONTENT_ID");
    st.Bind(1, accountId);
    const bool anyType = filter.type.empty() || filter.type == "0";
    const std::string suffix = Lower(filter.suffix);
    total = 0;
    while (st.Step()) {
        // Type and suffix are worked out from the name rather than stored, so the filter runs here
        // and not in the SQL.
        auto row = m_disk.FindContent(accountId, st.Text(0));
        if (!row || (!anyType && ContentTypeOf(row->name) != filter.type) ||
            (!suffix.empty() && SuffixLower(row->name) != suffix))
            continue;
        if (!filter.tag.empty()) {
            const std::vector<std::string> tags = Tags(st.Int(1));
            if (std::find(tags.begin(), tags.end(), filter.tag) == tags.end())
                continue;
        }
        // Counts every match, also outside the window, so the loop must not stop at last: with 35
        // matches, first 11 and last 20, ten rows are added and total is 35.
        ++total;
        if (total >= first && total <= last)
            out.push_back(std::move(*row));
    }
    // The loop ends whenever Step returns false, so the statement's error has to be asked for
    // separately.
    return st.Error();
}

} // namespace localcloud
