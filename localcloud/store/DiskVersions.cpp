// Restoring and removing stored versions of the local cloud's files.
#include "localcloud/store/DiskVersions.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Disk.h"
#include "localcloud/store/DiskMoves.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

// The outputs are written only when the row exists, so a caller must not use size and digest after
// false. A query that fails to step also reads as no such version.
bool CDiskVersions::Find(int64_t contentNo, int version, int64_t& size, std::string& digest)
{
    CStatement st =
        m_db.Prepare("SELECT SIZE, DIGEST FROM T_CONTENT_VERSION WHERE CONTENT_NO = ?1 AND VERSION = ?2");
    st.Bind(1, contentNo).Bind(2, version);
    if (!st.Step())
        return false;
    size = st.Int(0);
    digest = st.Text(1);
    return true;
}

// Works in two passes inside one transaction: the first only checks that each file is live and has
// the named version, the second writes. The transaction sits in its own block so that it has ended
// before Publish runs, and listeners hear only of committed changes.
int CDiskVersions::Restore(const CChangeOrigin& origin, const std::vector<CVersionRef>& versions)
{
    std::vector<CChange> changes;
    {
        CTransaction tx(m_db);
        for (const CVersionRef& ref : versions) {
            int64_t size = 0;
            std::string digest;
            const auto file = m_disk.FindContent(origin.accountId, ref.contentId);
            if (!file || file->tombstoned || !Find(file->no, ref.version, size, digest))
                return kResultContentMissing;
        }
        // One time stamp serves the whole request, so the files, versions and folders it touches
        // carry the same update time.
        const std::string stamp = CClock::Stamp(m_clock.Now());
        for (const CVersionRef& ref : versions) {
            // The file is read again because an earlier entry of the request may have changed it.
            // With version 3 current, naming version 1 twice makes version 4 and then version 5,
            // both with the content of version 1.
            const auto file = m_disk.FindContent(origin.accountId, ref.contentId);
            if (file->version == ref.version)
                continue;
            int64_t size = 0;
            std::string digest;
            // The result needs no check here: the first pass found this row in the same
            // transaction, and this loop deletes no versions.
            Find(file->no, ref.version, size, digest);
            const CChange change = m_journal.Record(origin, EItemKind::Content, file->contentId,
                                                    file->catalogId, EChangeOp::Update);
            if (change.seq == 0)
                return kResultInternal;
            changes.push_back(change);
            // The journal's sequence number becomes the entity tag of the file, of its new version
            // and of its folder, so the change must be recorded before those rows are written.
            const std::string etag = std::to_string(change.seq);
            // Counting from the highest stored number keeps the new one free even when removed
            // versions left gaps: with 1, 2 and 5 stored, the next is 6.
            CStatement next = m_db.Prepare(
                "SELECT IFNULL(MAX(VERSION), 0) + 1 FROM T_CONTENT_VERSION WHERE CONTENT_NO = ?1");
            next.Bind(1, file->no);
            const int version = next.Step() ? static_cast<int>(next.Int(0)) : file->version + 1;
            // Each version row holds one reference to its blob. The restored version shares the
            // older one's content, so only the count grows and no bytes are copied.
            CStatement blob = m_db.Prepare("UPDATE T_BLOB SET REF_COUNT = REF_COUNT + 1 WHERE DIGEST = ?1");
            blob.Bind(1, digest);
            CStatement ver = m_db.Prepare("INSERT INTO T_CONTENT_VERSION (CONTENT_NO, VERSION, SIZE, DIGEST, "
                                          "ETAG, UPDATE_TIME) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            ver.BindAll(file->no, version, size, digest, etag, stamp);
            CStatement st =
                m_db.Prepare("UPDATE T_CONTENT SET SIZE = ?2, DIGEST = ?3, VERSION = ?4, ETAG = ?5, "
                             "UPDATE_TIME = ?6 WHERE CONTENT_NO = ?1");
            st.BindAll(file->no, size, digest, version, etag, stamp);
            const auto folder = m_disk.FindCatalog(origin.accountId, file->catalogId);
            int rc = blob.Run();
            if (rc != 0 || (rc = ver.Run()) != 0 || (rc = st.Run()) != 0 ||
                (rc = CDiskMoves::Touch(m_db, folder->no, etag, stamp)) != 0)
                return rc;
        }
        // Usage is measured after the rows have changed, so it reflects the restored sizes.
        // Returning here skips Commit, which is what keeps an over-quota restore from taking
        // effect. An account without a row gets the same code.
        CStatement quota = m_db.Prepare("SELECT DISK_QUOTA FROM T_ACCOUNT WHERE ACCOUNT_ID = ?1");
        quota.Bind(1, origin.accountId);
        if (!quota.Step() || m_disk.UsedBytes(origin.accountId) > quota.Int(0))
            return kResultQuotaExceeded;
        if (const int rc = tx.Commit(); rc != 0)
            return rc;
    }
    m_journal.Publish(changes);
    return 0;
}

// Like Restore, checks every entry before the first delete, so one missing or current version
// refuses the whole request. Nothing is journaled or published, and the file's entity tag stays as
// it was.
int CDiskVersions::Remove(int64_t accountId, const std::vector<CVersionRef>& versions)
{
    CTransaction tx(m_db);
    for (const CVersionRef& ref : versions) {
        int64_t size = 0;
        std::string digest;
        const auto file = m_disk.FindContent(accountId, ref.contentId);
        if (!file || file->tombstoned || !Find(file->no, ref.version, size, digest))
            return kResultContentMissing;
        if (file->version == ref.version)
            return kResultDeleteFailed;
    }
    for (const CVersionRef& ref : versions) {
        const auto file = m_disk.FindContent(accountId, ref.contentId);
        int64_t size = 0;
        std::string digest;
        if (!Find(file->no, ref.version, size, digest))
            continue; // named twice in one request
        CStatement del = m_db.Prepare("DELETE FROM T_CONTENT_VERSION WHERE CONTENT_NO = ?1 AND VERSION = ?2");
        del.Bind(1, file->no).Bind(2, ref.version);
        // Gives back the reference the deleted version row held. The digest had to be read before
        // the delete, and the blob's row stays even when its count reaches zero.
        CStatement blob = m_db.Prepare("UPDATE T_BLOB SET REF_COUNT = REF_COUNT - 1 WHERE DIGEST = ?1");
        blob.Bind(1, digest);
        int rc = del.Run();
        if (rc != 0 || (rc = blob.Run()) != 0)
            return rc;
    }
    return tx.Commit();
}

} // namespace localcloud
