// The thumbnail pre-download (PreDownloadTbimg.h).
#include "PreDownloadTbimg.h"

#include "ThreadPool.h"
#include "VDCache.h"
#include "VDShareFileCache.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/Untils.h"
#include "inc/http/TaskInfo.h"
#include "platform/core/Folders.h"
#include "platform/core/PlainName.h"
#include "platform/misc/TextLog.h"

#include <filesystem>
#include <thread>
#include <utility>

namespace {

constexpr auto kJobPause = std::chrono::milliseconds(10);
// The longest single wait on a transfer. kDownloadLimit is checked between waits, so a stop can
// come up to one slice late.
constexpr auto kWaitSlice = std::chrono::milliseconds(5000);
constexpr int kTriesPerThumbnail = 2;
constexpr int kThumbnailsBetweenPauses = 10;

// What the workers share with the view. The member lock guards the account and both pointers,
// while *mapLock guards the map's content. Known and InsertBreviaryMap take lock first and mapLock
// second, so code holding the view's lock must not call SetAccount or SetBreviaryMap, or the two
// threads can deadlock.
struct tagBreviaryState
{
    std::mutex lock;
    std::string account;
    PreDownloadTbimg::BreviaryMap* map = nullptr;
    std::mutex* mapLock = nullptr;
};

tagBreviaryState& State()
{
    static tagBreviaryState state;
    return state;
}

// Returns a copy, so the lock is not held while paths are built.
std::string Account()
{
    std::lock_guard lock(State().lock);
    return State().account;
}

// One part of a local path made of server text: no separator, no "." or "..", no control character.
bool PlainPart(const std::string& part)
{
    if (part.empty() || part == "." || part == "..")
        return false;
    // Read as unsigned char so that UTF-8 bytes from 0x80 up pass; as negative signed values they
    // would count as control characters.
    for (const unsigned char c : part)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    return true;
}

bool HttpAddress(const std::string& url)
{
    const auto starts = [&](const char* scheme) {
        const std::string s(scheme);
        if (url.size() <= s.size())
            return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != s[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// True when the view's map has the content with this update time.
bool Known(const std::string& contentId, const std::string& updateTime)
{
    tagBreviaryState& s = State();
    std::lock_guard lock(s.lock);
    if (!s.map || !s.mapLock)
        return false;
    std::lock_guard mapLock(*s.mapLock);
    const auto it = s.map->find(contentId);
    return it != s.map->end() && it->second == updateTime;
}

void InsertBreviaryMap(const std::string& contentId, const std::string& updateTime)
{
    tagBreviaryState& s = State();
    std::lock_guard lock(s.lock);
    if (!s.map || !s.mapLock)
        return;
    std::lock_guard mapLock(*s.mapLock);
    (*s.map)[contentId] = updateTime;
}

// Adds the file unless its thumbnail is current. A map entry alone is not enough: the update time
// must match and the file must still be on disk, so a deleted thumbnail is fetched again. An
// address of "0" counts as no thumbnail.
void AddIfMissing(const tagContentInfo& file, const std::string& folder, std::vector<tagBreviary>& out)
{
    if (file.thumbnailURL.empty() || file.thumbnailURL == "0")
        return;
    // Must build the same name as DoDownLoadBreviaryFiles; if the two differ, the file is never
    // found here and is fetched on every listing.
    const std::string finalPath = folder + file.contentID + PreDownloadTbimg::ExtensionOf(file.contentName);
    // With an error code exists does not throw; a failed check yields false and the file is
    // queued.
    std::error_code ec;
    if (Known(file.contentID, file.updateTime) && std::filesystem::exists(finalPath, ec))
        return;
    out.push_back({file, folder});
}

// The pool hands its function one pointer, so job and parameter travel together in this pair;
// CallProc frees it.
struct tagJobPair
{
    ThreadJob* job;
    IDownloadPara* para;
};

void RunListing(const tagGetDiskRet& listing, const std::string& displayPath)
{
    std::vector<tagBreviary> breviaries;
    if (PreDownloadTbimg::GenerateBngRUL(listing, displayPath, breviaries))
        PreDownloadTbimg::DoDownLoadBreviaryFiles(breviaries);
}

} // namespace

// ---- the pool and the jobs ----

ThreadPool* PreDownloadTbimgThreadPool::GetInstance()
{
    static ThreadPool* const pool = new ThreadPool(2); // lives as long as the process
    return pool;
}

// Without an account both objects are deleted at once, so the caller must not touch either after
// the call. The account is read again when the job builds its paths, so a sign-out in between
// still leaves nothing to fetch.
void PreDownloadTbimgThreadPool::Queue(ThreadJob* job, IDownloadPara* para)
{
    if (Account().empty()) {
        delete job;
        delete para;
        return;
    }
    GetInstance()->Call(&PreDownloadTbimgThreadPool::CallProc, new tagJobPair{job, para});
}

void PreDownloadTbimgThreadPool::CallProc(void* argument)
{
    auto* pair = static_cast<tagJobPair*>(argument);
    pair->job->DoJob(pair->para);
    delete pair->job;
    delete pair->para;
    delete pair;
}

// The catalog id is turned into a display path only when the job runs, not when it is queued. A
// parameter of another type fails the cast and the job ends without work.
void PreDownloadTbimgJob::DoJob(IDownloadPara* para)
{
    XLOG_FUNC_TRACE("PreDownloadTbimgJob::DoJob");
    std::this_thread::sleep_for(kJobPause);
    if (auto* p = dynamic_cast<DownloadPara*>(para))
        RunListing(p->listing, CVDCache::GetInstance()->GetCatalogPath(p->catalogId));
    std::this_thread::sleep_for(kJobPause);
}

void PreDownloadShareTbimgJob::DoJob(IDownloadPara* para)
{
    XLOG_FUNC_TRACE("PreDownloadShareTbimgJob::DoJob");
    std::this_thread::sleep_for(kJobPause);
    if (auto* p = dynamic_cast<DownloadPara*>(para))
        RunListing(p->listing, CVDShareFileCache::GetInstance()->GetCatalogPath(p->catalogId));
    std::this_thread::sleep_for(kJobPause);
}

// Takes the share list, whose entries can be files or not, so it goes through
// SpecialGenerateBngRUL instead of RunListing. A plain DownloadPara does nothing here.
void PreDownloadSpecShareTbimgJob::DoJob(IDownloadPara* para)
{
    XLOG_FUNC_TRACE("PreDownloadSpecShareTbimgJob::DoJob");
    std::this_thread::sleep_for(kJobPause);
    if (auto* p = dynamic_cast<SpecDownloadPara*>(para)) {
        std::vector<tagBreviary> breviaries;
        if (PreDownloadTbimg::SpecialGenerateBngRUL(
                p->listing, CVDShareFileCache::GetInstance()->GetCatalogPath(p->catalogId), breviaries))
            PreDownloadTbimg::DoDownLoadBreviaryFiles(breviaries);
    }
    std::this_thread::sleep_for(kJobPause);
}

// ---- paths and lists ----

void PreDownloadTbimg::SetAccount(const std::string& account)
{
    std::lock_guard lock(State().lock);
    State().account = account;
}

// Known and InsertBreviaryMap hold the state lock for as long as they use the map. Once a call
// with null has returned, no worker is in the old map or will enter it, so the view must make that
// call before it destroys the map or its lock.
void PreDownloadTbimg::SetBreviaryMap(BreviaryMap* map, std::mutex* lock)
{
    std::lock_guard guard(State().lock);
    State().map = map;
    State().mapLock = lock;
}

// "a.tar.gz" gives ".gz" and ".jpg" gives ".jpg". "name." gives ".", which PlainPart refuses
// later, so that thumbnail is skipped.
std::string PreDownloadTbimg::ExtensionOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string PreDownloadTbimg::GetBreviaryPath(const std::string& folder)
{
    XLOG_FUNC_TRACE("PreDownloadTbimg::GetBreviaryPath");
    const std::string account = Account();
    // An account that SafeName would alter is refused rather than altered, so two accounts cannot
    // end up sharing one folder.
    if (folder.empty() || !plat::IsPlainName(account) || plat::Folders::SafeName(account) != account)
        return {};
    std::string path = plat::Folders::Join(plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy"), account);
    path = plat::Folders::Join(path, "DownloadFile");
    // The display path is made of folder names the server sent: each must stay one folder.
    size_t begin = 0;
    std::string trimmed = folder;
    // Trailing slashes are dropped because each would otherwise yield an empty last part and
    // refuse the folder.
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    // Walks the parts: "a/b/" is trimmed to "a/b" and gives "a" at 0 and "b" at 2, then begin
    // becomes 4, past the size of 3, and the loop ends. A leading or doubled slash gives an empty
    // part, so "/a" and "a//b" are refused.
    while (begin <= trimmed.size()) {
        const size_t end = std::min(trimmed.find('/', begin), trimmed.size());
        const std::string part = trimmed.substr(begin, end - begin);
        if (!PlainPart(part)) {
            TANSY_LOG(misc::LOG_ERROR, "thumbnail folder refused: a part of the display path is no folder name");
            return {};
        }
        path = plat::Folders::Join(path, part);
        begin = end + 1;
    }
    return path;
}

bool PreDownloadTbimg::GenerateBngRUL(const tagGetDiskRet& listing, const std::string& displayPath,
                                      std::vector<tagBreviary>& out)
{
    XLOG_FUNC_TRACE("PreDownloadTbimg::GenerateBngRUL");
    out.clear();
    const std::string base = GetBreviaryPath(displayPath);
    if (base.empty())
        return false;
    // The "/" added to base is required: later steps append the file name to the folder directly.
    for (auto it = listing.contentList.rbegin(); it != listing.contentList.rend(); ++it)
        AddIfMissing(*it, base + "/", out);
    return !out.empty();
}

bool PreDownloadTbimg::SpecialGenerateBngRUL(const tagGetShareListRsp& listing, const std::string& displayPath,
                                             std::vector<tagBreviary>& out)
{
    XLOG_FUNC_TRACE("PreDownloadTbimg::SpecialGenerateBngRUL");
    out.clear();
    const std::string base = GetBreviaryPath(displayPath);
    if (base.empty())
        return false;
    // Entries that are not files are passed over; the rest follow the same rules as a folder
    // listing.
    for (auto it = listing.detailShareRspInfoList.rbegin(); it != listing.detailShareRspInfoList.rend(); ++it)
        if (CVDShareFileCache::IsFileEntry(*it))
            AddIfMissing(it->contentInfo, base + "/", out);
    return !out.empty();
}

// ---- downloads ----

void PreDownloadTbimg::DoDownLoadBreviaryFiles(const std::vector<tagBreviary>& breviaries)
{
    XLOG_FUNC_TRACE("PreDownloadTbimg::DoDownLoadBreviaryFiles");
    int tried = 0;
    for (const tagBreviary& breviary : breviaries) {
        const tagContentInfo& file = breviary.info;
        const std::string extension = ExtensionOf(file.contentName);
        if (file.contentID.empty() || file.thumbnailURL.empty() || file.thumbnailURL == "0")
            continue;
        // The id and the extension become a file name: neither may name another folder.
        if (!PlainPart(file.contentID) || (!extension.empty() && !PlainPart(extension))) {
            TANSY_LOG(misc::LOG_ERROR, "thumbnail skipped: its id or name is no file name");
            continue;
        }
        if (!HttpAddress(file.thumbnailURL)) {
            TANSY_LOG(misc::LOG_ERROR, "thumbnail skipped: not an http or https address");
            continue;
        }
        // Made just before the fetch, so a folder whose thumbnails are all skipped is not created.
        if (!Untils::CreateMultiDir(breviary.folder)) {
            TANSY_LOG(misc::LOG_ERROR, "%s:FALSE == bCreat", breviary.folder.c_str());
            continue;
        }
        const std::string tmpPath = breviary.folder + file.contentID + ".tmp";
        const std::string finalPath = breviary.folder + file.contentID + extension;
        bool moved = true;
        // A second attempt follows only when DownloadMyPerTask returns false, that is, when the
        // transfer itself did not succeed.
        for (int attempt = 0; attempt < kTriesPerThumbnail; ++attempt)
            if (DownloadMyPerTask(tmpPath, file.thumbnailURL, finalPath, moved, file.contentID, file.updateTime))
                break;
        // Skipped entries do not count: the pause comes after the 10th, 20th and so on that was
        // really tried.
        if (++tried % kThumbnailsBetweenPauses == 0)
            std::this_thread::sleep_for(kJobPause);
    }
}

// Runs one transfer to its end on the calling worker: start, wait in slices, stop it at the limit,
// then move the result into place. True means that the transfer succeeded; a failed move is
// reported through moved alone.
bool PreDownloadTbimg::DownloadMyPerTask(const std::string& tmpPath, const std::string& url,
                                         const std::string& finalPath, bool& moved, const std::string& contentId,
                                         const std::string& updateTime)
{
    XLOG_FUNC_TRACE("PreDownloadTbimg::DownloadMyPerTask");
    // On the heap because the transfer may still use the record after this method has given up on
    // it.
    auto* task = new tagTaskInfo(tmpPath, 0, 0, 0);
    task->strUrl = url;
    // A record that has already ended is not started. If the start fails, the wait is skipped and
    // the status read next decides the result.
    const bool started = (task->GetTaskState() & STATUS_ENDED_MASK) == 0 && downloadFile(task) == 0;
    unsigned status = task->GetTaskState();
    bool ended = !started || (status & STATUS_ENDED_MASK) != 0;
    // The steady clock keeps the limit right when the system time is changed.
    const auto limit = std::chrono::steady_clock::now() + kDownloadLimit;
    while (!ended && std::chrono::steady_clock::now() < limit) {
        task->WaitTaskEvent(static_cast<unsigned long>(kWaitSlice.count()));
        status = task->GetTaskState();
        ended = (status & STATUS_ENDED_MASK) != 0;
    }
    if (!ended) {
        // Asked to stop; the record is freed once the transfer has let go of it, else left to it.
        {
            // The transfer shares uStatus, so the bit is added under the record's own lock and the
            // other bits are kept.
            std::lock_guard lock(task->csStatus);
            task->uStatus |= STATUS_PAUSE;
        }
        if (task->WaitTaskEvent(static_cast<unsigned long>(kWaitSlice.count())))
            delete task;
        else
            TANSY_LOG(misc::LOG_ERROR, "thumbnail download did not end: its record is left to the transfer");
        std::error_code ec;
        std::filesystem::remove(tmpPath, ec);
        return false;
    }
    // From here on only the copied status may be read.
    delete task;
    std::error_code ec;
    if ((status & STATUS_SUCC) == 0) {
        std::filesystem::remove(tmpPath, ec);
        return false;
    }
    // rename replaces an existing file, so a changed thumbnail takes the place of the old one.
    std::filesystem::rename(tmpPath, finalPath, ec);
    if (ec) {
        // Logged before the remove below, which overwrites ec.
        TANSY_LOG(misc::LOG_ERROR, "Move dir Error! Error code:%d", ec.value());
        moved = false;
        std::filesystem::remove(tmpPath, ec);
    }
    InsertBreviaryMap(contentId, updateTime);
    return true;
}
