// The local scan (ScanLocal.h).
#include "engine/ScanLocal.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileDigest.h"
#include "engine/StringUtil.h"
#include "engine/SyncLimits.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/TempFiles.h"
#include "engine/TrackFilter.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders met this deep below the bound folder are neither recorded nor entered.
constexpr int kMaxDepth = 9;
// Rows written between two commits, and the entries after which the GUI hears that a large folder is
// being scanned.
constexpr int kBatchRows = 400;
// A double because it is compared for equality with m_dEntries, which grows by exactly one per
// entry from zero; the equality holds once per scan, so the notice is sent at most once.
constexpr double kCountNoticeEntries = 400;

// Lets unique_ptr close a directory on every return path; unique_ptr skips the deleter for null,
// so a failed opendir never reaches closedir.
struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The row the refusal notices carry; it lives for the call only.
void NotifyRefused(int code, const std::string& relPath, const std::string& type, int64_t size, int state)
{
    tagTaskTableRow row;
    row.REL_DIR = relPath;
    row.TOTAL_SIZE = size;
    row.BEGIN_TIME = row.END_TIME = static_cast<int64_t>(std::time(nullptr));
    row.LOCAL_TYPE = type;
    // A negative state means "leave the row's default": the empty-file and oversize notices pass
    // -1, the depth refusal passes TASK_FAILED.
    if (state >= 0)
        row.STATE = state;
    TheApp().SendNotify(code, &row, nullptr);
}

} // namespace

void CScanLocal::SetBindDirectory(const std::string& path)
{
    m_strBindDir = path;
    // relDir values begin with "/", so the bound path must not end in one: "/data/x//" becomes
    // "/data/x", and with "/a/" gives "/data/x/a/". A lone "/" is kept.
    while (m_strBindDir.size() > 1 && m_strBindDir.back() == '/')
        m_strBindDir.pop_back();
}

// Resets the marks, walks the tree, then sweeps or restores the marks, all inside a transaction
// that CountWritten renews batch by batch. It also returns false, without a notice, when the user
// database is not open, remoteId is empty or no transaction starts. True says that the walk ran,
// even if it was cut short.
bool CScanLocal::ScanLocal(const std::string& localPath, const std::string& remoteId)
{
    XLOG_FUNC_TRACE("CScanLocal::ScanLocal");
    TANSY_SYNC_LOG(misc::LOG_INFO, "扫描本地目录！");
    SetBindDirectory(localPath);
    m_strRemoteId = remoteId;
    // The object is reused for the next binding, so the state of the last walk must go: a leftover
    // m_bCutShort would suppress this binding's sweep, and a leftover depth would refuse folders
    // too early.
    m_nDepth = 0;
    m_dEntries = 0;
    m_nWritten = 0;
    m_bCutShort = false;
    m_pDB = EngineDatabases().pUserDB;
    if (!m_pDB || !m_pDB->IsOpen() || remoteId.empty())
        return false;

    // A bound folder that is gone, unmounted or unreadable is not an empty folder: sweeping its rows
    // would turn every synced item into a cloud deletion.
    std::unique_ptr<DIR, DirCloser> probe(::opendir(m_strBindDir.c_str()));
    if (!probe) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "无法打开同步目录%s，跳过本次扫描, errno:%d", m_strBindDir.c_str(),
                       errno);
        TheApp().SendNotify(TANSYI_NOTIFY_TRACK_NOACCESS, nullptr, nullptr);
        return false;
    }
    probe.reset();

    CTransaction tx(*m_pDB);
    if (!tx.IsActive())
        return false;
    // Lends the local transaction to CountWritten for the length of the walk; it is cleared again
    // below because tx ends with this call.
    m_pTx = &tx;
    m_pDB->CLocalT::ResetDelFlag(remoteId);
    // The result can be ignored: each place that stops the walk sets m_bCutShort first, and that
    // flag alone decides about the sweep.
    EnumLocalDirectory("/");
    if (m_bCutShort)
        m_pDB->CLocalT::SetDelFlag(remoteId);
    else
        m_pDB->CLocalT::DeleteDelFlag(remoteId);
    m_pTx = nullptr;
    if (!tx.Commit())
        TANSY_SYNC_LOG(misc::LOG_ERROR, "本地扫描提交失败：%s", remoteId.c_str());
    return true;
}

bool CScanLocal::EnumLocalDirectory(const std::string& relDir)
{
    // Counts the call even when it is refused, because the caller decrements after every return.
    // The bound folder is listed at depth 1, so a folder eight levels down is still listed at
    // depth 9 and its subfolders are turned back here.
    if (++m_nDepth > kMaxDepth) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "Dir level greater than 10");
        return true;
    }
    const std::string folder = m_strBindDir + relDir;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "无法打开目录%s, errno:%d", folder.c_str(), errno);
        // Splits the folder into parent and name, the form KeepUnreadable takes. For "/a/b/" the
        // search starts at index 3, before the final slash, and finds index 2, giving "/a/" and
        // "b". For "/" there is no parent, hence the size test.
        const size_t cut = relDir.rfind('/', relDir.size() - 2);
        if (relDir.size() > 1 && cut != std::string::npos)
            KeepUnreadable(relDir.substr(0, cut + 1), relDir.substr(cut + 1, relDir.size() - cut - 2));
        return true;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (++m_dEntries == kCountNoticeEntries)
            TheApp().SendNotify(TANSYI_NOTIFY_SCANLOCAL_COUNT, nullptr, nullptr);
        const std::string name = entry->d_name;
        // Engine temporaries are handled before any recording, so they never get a row of their
        // own.
        if (IsEngineTempName(name)) {
            RemoveLeftOverTemp(folder + name);
            continue;
        }
        if (name.empty() || name[0] == '.') // dot-names are hidden, "." and ".." among them
            continue;
        const std::string path = folder + name;
        struct stat st = {};
        // PATH_MAX counts the terminating null, so the longest path let through has PATH_MAX - 2
        // characters.
        if (path.size() + 1 >= PATH_MAX) {
            TANSY_SYNC_LOG(misc::LOG_ERROR, "路径过长，跳过：%s%s", relDir.c_str(), name.c_str());
            KeepUnreadable(relDir, name);
            continue;
        }
        // lstat does not follow symbolic links, so they are skipped like sockets and devices, and
        // the walk cannot loop or leave the bound folder through one.
        if (::lstat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            continue;
        if (S_ISDIR(st.st_mode)) {
            // Listed but not searchable, its entries could not be read and would all look deleted.
            if (::faccessat(AT_FDCWD, path.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
                TANSY_SYNC_LOG(misc::LOG_ERROR, "无法读取目录%s, errno:%d", path.c_str(), errno);
                KeepUnreadable(relDir, name);
                continue;
            }
            // The subtree is walked before the folder's own row is written, so a stop inside it
            // leaves that row untouched.
            const bool goOn = EnumLocalDirectory(relDir + name + "/");
            // Must come before UpdateLocalItem, which reads the depth as the folder's own level: a
            // folder directly in the bound folder raises it to 2 while listed, and is recorded
            // with CATALOG_NUM 1.
            --m_nDepth;
            if (!goOn)
                return false;
        }
        // True means the binding still exists, despite the name. Asked for each entry that gets
        // this far, so an unbinding during a long scan takes effect at the next one.
        if (!ExitEnumLocalDirectory(m_strRemoteId)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "由于%s解绑定，退出递归扫描~~", m_strRemoteId.c_str());
            TANSY_SYNC_LOG(misc::LOG_INFO, "解绑定，退出递归扫描~~");
            m_bCutShort = true;
            return false;
        }
        if (CTansyiEventProcesser::IsPauseSync()) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "递归扫描本地路径,路径ID：%s,由于暂停，退出线程",
                           m_strRemoteId.c_str());
            m_bCutShort = true;
            return false;
        }
        // False also covers filtered names and refused items, not just database errors, so the
        // walk goes on.
        if (!UpdateLocalItem(name, st, relDir))
            TANSY_SYNC_LOG(misc::LOG_ERROR, "Update local item failed! %s%s", relDir.c_str(), name.c_str());
    }
    return true;
}

void CScanLocal::RemoveLeftOverTemp(const std::string& path)
{
    struct stat st = {};
    const std::string name = path.substr(path.rfind('/') + 1);
    // The lstat test limits removal to regular files: a link or folder with such a name stays. A
    // claimed file belongs to a download that may still need it.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || TempClaimed(*m_pDB, name))
        return;
    if (::unlink(path.c_str()) == 0)
        TANSY_SYNC_LOG(misc::LOG_INFO, "Temporary file no download claims, removed: %s", path.c_str());
}

void CScanLocal::KeepUnreadable(const std::string& relDir, const std::string& name)
{
    // Builds the same key as UpdateLocalItem: remote id "R1" and relDir "/a/b/" give "/R1/a/b/". A
    // different form would miss the stored rows.
    m_pDB->CLocalT::SetDelFlagItem("/" + m_strRemoteId + relDir, name);
}

bool CScanLocal::ExitEnumLocalDirectory(const std::string& remoteId)
{
    tagSyncDirRow binding;
    binding.REMOTE_ID = remoteId;
    return m_pDB->CSyncDirT::SelectByRemoteId(binding);
}

bool CScanLocal::UpdateLocalItem(const std::string& name, const struct stat& st, const std::string& relDir)
{
    if (TrackFilter::IsFilterFile(name))
        return false;
    tagLocalRow row;
    row.LOCAL_RELPATH = "/" + m_strRemoteId + relDir;
    row.LOCAL_NAME = name;
    // Loads the stored row, if there is one, so that the code below can compare it with the disk;
    // found later chooses between update and insert.
    const bool found = m_pDB->CLocalT::SelectByPathAndName(row);
    const std::string relPath = row.LOCAL_RELPATH + name;

    const std::string time = FormatTimeStamp(st.st_mtime, true);
    bool changed = false;
    // Any difference counts, not just a newer time, so a file put back with an older timestamp is
    // noticed too.
    if (time != row.LOCAL_TIME) {
        row.LOCAL_TIME = time;
        changed = true;
    }
    if (S_ISDIR(st.st_mode)) {
        row.LOCAL_TYPE = "D";
        row.LOCAL_SIZE = 0;
        row.CATALOG_NUM = m_nDepth;
        // Refuses the folder that EnumLocalDirectory has just declined to enter. Files at this
        // same depth take the other branch and are still recorded.
        if (m_nDepth >= kMaxDepth) {
            TANSY_SYNC_LOG(misc::LOG_WARN, "Dir level greater than 10");
            NotifyRefused(TANSYI_NOTIFY_DIR_TOO_DEEP, relPath, "D", 0, TASK_FAILED);
            return false;
        }
    } else {
        const int64_t size = static_cast<int64_t>(st.st_size);
        if (size == 0) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "Local file '%s' size is zero", name.c_str());
            NotifyRefused(TANSYI_NOTIFY_LOCAL_CHANGE, relPath, "F", 0, -1);
            return false;
        }
        if (static_cast<uint64_t>(size) > kMaxSyncFileSize) {
            NotifyRefused(TANSYI_NOTIFY_FILE_SIZE_INVALID, relPath, "F", size, -1);
            TANSY_SYNC_LOG(misc::LOG_INFO, "Local file '%s' size greater than 4G", name.c_str());
            return false;
        }
        // The time has a resolution of a second: a size change alone also means new content.
        changed = changed || row.LOCAL_SIZE != size || row.LOCAL_TYPE != "F";
        // Overwritten only now, since the comparison above needs the stored type and size.
        row.LOCAL_TYPE = "F";
        row.LOCAL_SIZE = size;
        // Hashing reads the whole file, so an unchanged file with a stored digest keeps it and
        // costs only an lstat and the row's write.
        if (changed || row.MD5.empty()) {
            const std::string md5 = Md5Of(m_strBindDir + relDir + name);
            if (md5.empty()) {
                // Unreadable now: the stored row stands (a stale digest is recomputed next time).
                TANSY_SYNC_LOG(misc::LOG_ERROR, "无法计算文件MD5：%s", relPath.c_str());
                KeepUnreadable(relDir, name);
                return false;
            }
            row.MD5 = md5;
        }
    }
    row.LOCAL_MODIFIED.clear();
    row.LOCAL_STATE.clear();
    // Unchanged items are written too, because the write is what marks a row as seen: returning
    // early for them would let the sweep delete their rows.
    const bool written =
        found ? m_pDB->CLocalT::UpdateLocalTable(row) : m_pDB->CLocalT::InsertLocalTable(row);
    if (written)
        CountWritten();
    return written;
}

void CScanLocal::CountWritten()
{
    // The increment comes first, so commits fall on the 400th, 800th and later written rows, never
    // before the first.
    if (++m_nWritten % kBatchRows != 0 || !m_pTx)
        return;
    // A batch that did not commit lost its marks: the rows it confirmed would be swept.
    if (!m_pTx->CommitAndBegin()) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "本地扫描批量提交失败，本次不清理：%s", m_strRemoteId.c_str());
        // Only the sweep is given up; the walk continues and later items are still written.
        m_bCutShort = true;
    }
}
