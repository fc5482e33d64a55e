// The account database: opening it owner-only, and taking over the passwords of an older user.db.
#include "Public/inc/Database/AccountDB.h"

#include "Public/inc/Database/SqlStatement.h"
#include "Public/inc/Database/Transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the file when missing and narrows it to its owner; an existing file made by an older build
// is narrowed too. A failure is left to the open that follows to report.
void MakeOwnerOnly(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

} // namespace

bool CAccountDB::InitDatabase(const std::string& utf8Path)
{
    MakeOwnerOnly(utf8Path);
    if (!OpenDatabase(utf8Path))
        return false;
    CreateTable();
    return true;
}

bool CAccountDB::MovePasswordsFrom(CAccountT& source)
{
    int count = 0;
    if (!source.CountAccountTable(count))
        return false;
    if (count == 0)
        return true;
    std::vector<tagNameValueRow> rows;
    if (!source.SelectAllAccountTable(rows))
        return false;
    CTransaction tx(*this);
    if (!tx.IsActive())
        return false;
    for (const tagNameValueRow& row : rows) {
        // One statement for "insert, else replace the password": a separate update after a failed insert
        // would report success without writing when the insert failed for any other reason than an
        // existing account, and the source row would then be cleared and lost.
        CSqlStatement st(*this, "INSERT INTO T_ACCOUNT(ACCOUNT, PASSWORD) VALUES( ?, ? ) "
                                "ON CONFLICT(ACCOUNT) DO UPDATE SET PASSWORD = excluded.PASSWORD");
        if (!st.BindText(1, row.strName) || !st.BindText(2, row.strValue) || !st.Change())
            return false; // tx rolls back; the source keeps its rows
    }
    return tx.Commit() && source.ClearAccountTable();
}
