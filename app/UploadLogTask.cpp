// The log-upload worker (UploadLogTask.h).
#include "app/UploadLogTask.h"

#include "app/GlobalConst.h"
#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "app/UploadLogTaskId.h"
#include "app/ZipArchive.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "inc/http/TaskInfo.h"
#include "localinfo/Sysglean.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "sdk/KestrelSdk.h"
#include "skin/GuiCalls.h"

#include <atomic>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>

using misc::LOG_ERROR;
using misc::LOG_INFO;
using plat::Folders;
namespace fs = std::filesystem;

namespace {

// Carries one report from start to end on a detached worker. StartUploadLogThread counts the
// worker and runs UploadLogThreadProc, which writes the machine report, packs the logs, announces
// the archive to the server, uploads it, waits for the transfer to end and sends the feedback
// record. A step that fails the report leaves through Fail. Worker and GUI share the task: its
// texts are constant, its archive path is locked, and messages go back through Post. The wait
// limit and the worker count are atomics because threads share them.
constexpr char kProduct[] = "brindle";
constexpr char kTokenType[] = "chirrup";
constexpr auto kRecordWait = std::chrono::milliseconds(5000);

std::atomic<long long> g_waitLimitMs{30LL * 60 * 1000};
std::atomic<int> g_running{0};

// The queued call holds its own references to the task and the transfer, so both live until the
// GUI thread has run it, even when the worker has already ended. A task without a notify call is
// simply not told.
void Post(const std::shared_ptr<CUploadLogTask>& task, unsigned msg,
          const std::shared_ptr<tagTaskInfo>& transfer = nullptr)
{
    CGuiCalls::Post([task, msg, transfer] {
        if (task->notify)
            task->notify(msg, transfer);
    });
}

// The reason goes to the log only; the GUI gets the bare failure message. Returns -1 so that the
// worker can leave with a single statement.
int Fail(const std::shared_ptr<CUploadLogTask>& task, const std::string& why)
{
    TANSY_LOG(LOG_ERROR, "UploadLogThreadProc: %s", why.c_str());
    Post(task, WM_UPLOADLOG_FAIL);
    return -1;
}

std::string LoginAccount()
{
    const std::wstring& name = g_CurUser.strLoginName.empty() ? g_CurUser.strMobileNum : g_CurUser.strLoginName;
    return WideToUtf8(name);
}

std::string DataFolder()
{
    return Folders::Join(Folders::DocumentsDir(), "Tansy");
}

std::string ReportFolder()
{
    return Folders::Join(Folders::DocumentsDir(), "bugReport");
}

// "sdkconfig.ini" of the folder TANSY_SDK_CONFIG_DIR names (a run against the local cloud), else the
// program's own.
std::string SdkConfigFile()
{
    const char* dir = std::getenv("TANSY_SDK_CONFIG_DIR");
    return Folders::Join(dir && *dir ? std::string(dir) : theApp.GetProgramDir(), "sdkconfig.ini");
}

// What of the account's folder the report leaves out: the downloads and the drive's open files (not
// logs), the contacts' names and numbers, and, for a report nobody asked the user about, the databases.
bool LeftOut(const fs::path& relative, bool automatic)
{
    // The first part of the path decides, so everything below such a folder is covered:
    // "DownloadFile/a/b.txt" gives "DownloadFile".
    const std::string first = relative.begin()->string();
    if (first == "DownloadFile" || first == "VDOpenFiles")
        return true;
    const std::string name = relative.filename().string();
    if (name == "contact_cache.ini")
        return true;
    // Matches ".db" anywhere in the name, so files kept beside a database stay out too:
    // "msg.db-wal" as well as "msg.db".
    return automatic && (name.find(".db") != std::string::npos);
}

// Copies the folder's tree below to; links are copied as links, never followed.
bool CopyTree(const fs::path& from, const fs::path& to, bool account, bool automatic)
{
    std::error_code error;
    if (!fs::is_directory(from, error))
        return true; // a folder that is not there (no dumps yet) is no failure
    fs::create_directories(to, error);
    for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), from, error);
        if (account && LeftOut(relative, automatic)) {
            // Keeps the walk out of a folder that is left out. Skipping its entry alone would
            // still visit the files inside, and each would then be judged by its own path.
            if (it->is_directory(error))
                it.disable_recursion_pending();
            continue;
        }
        const fs::path target = to / relative;
        // Links are passed over: neither the link nor its target enters the copy, and the iterator
        // does not descend into linked folders by default.
        if (it->is_symlink(error))
            continue;
        if (it->is_directory(error))
            fs::create_directories(target, error);
        else if (it->is_regular_file(error))
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, error);
        if (error)
            TANSY_LOG(LOG_ERROR, "PackUploadLogs: %s not copied: %s", it->path().c_str(), error.message().c_str());
        // The loop condition tests this same error, so without the reset one file that cannot be
        // copied would end the walk. This way it costs only itself, and the report goes on.
        error.clear();
    }
    return true;
}

} // namespace

CUploadLogTask::CUploadLogTask(std::string title, std::string content, bool withLogs, bool automatic)
    : m_strTitle(std::move(title)), m_strContent(std::move(content)), m_bWithLogs(withLogs), m_bAutomatic(automatic)
{
}

std::string CUploadLogTask::ArchivePath() const
{
    // The caller gets a copy made under the lock, because the worker may replace the path while
    // the GUI reads it.
    std::lock_guard lock(m_lock);
    return m_strArchivePath;
}

void CUploadLogTask::SetArchivePath(const std::string& path)
{
    std::lock_guard lock(m_lock);
    m_strArchivePath = path;
}

std::chrono::milliseconds UploadWaitLimit()
{
    return std::chrono::milliseconds(g_waitLimitMs.load());
}

void SetUploadWaitLimit(std::chrono::milliseconds limit)
{
    g_waitLimitMs = limit.count();
}

int RunningUploadLogThreads()
{
    return g_running.load();
}

bool StartUploadLogThread(const std::shared_ptr<CUploadLogTask>& task)
{
    // Counted before the thread exists, so a worker that is started but not yet running is already
    // included. The catch below takes the count back, or it would never return to zero.
    ++g_running;
    try {
        // The lambda's own copy of the pointer keeps the task alive for the detached thread after
        // the caller lets go of it.
        std::thread([task] {
            UploadLogThreadProc(task);
            --g_running;
        }).detach();
    } catch (const std::system_error&) {
        --g_running;
        Post(task, WM_UPLOADLOG_FAIL);
        return false;
    }
    return true;
}

void WriteLocalSystemInfo()
{
    XLOG_FUNC_TRACE("WriteLocalSystemInfo");
    std::string logDir;
    if (!theApp.GetLogDiretory(logDir))
        return;
    // The program folder first, then the loader's own search.
    void* library = dlopen(Folders::Join(theApp.GetProgramDir(), SYSGLEAN_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        library = dlopen(SYSGLEAN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        TANSY_LOG(LOG_INFO, "WriteLocalSystemInfo: %s is not installed; the report goes without it", SYSGLEAN_LIBRARY);
        return;
    }
    if (auto get = reinterpret_cast<GetLocalLogFunc>(dlsym(library, SYSGLEAN_GETLOCALLOG))) {
        // The UTF-16 path stays in a local so that its pointer holds during the call. The library
        // is closed only afterwards, since get points into it.
        const std::u16string path = plat::TextCodec::Utf8ToUtf16(Folders::Join(logDir, "LocalSystemInfo.log"));
        get(path.c_str());
    } else {
        TANSY_LOG(LOG_INFO, "WriteLocalSystemInfo: %s has no %s", SYSGLEAN_LIBRARY, SYSGLEAN_GETLOCALLOG);
    }
    dlclose(library);
}

bool PackUploadLogs(CUploadLogTask& task)
{
    XLOG_FUNC_TRACE("PackUploadLogs");
    const std::string reports = ReportFolder();
    // The working copy lies under "bugReport", outside the "Tansy" folder it is taken from, so the
    // walk never meets its own output.
    const std::string copy = Folders::Join(reports, "Tansy");
    std::error_code ignored;
    fs::remove_all(copy, ignored); // what an interrupted report left
    if (!Folders::MakeDirs(reports, 0700) || !Folders::MakeDirs(copy, 0700))
        return false;
    const std::string data = DataFolder();
    const std::string account = LoginAccount();
    CopyTree(Folders::Join(data, "log"), Folders::Join(copy, "log"), false, task.m_bAutomatic);
    CopyTree(Folders::Join(data, "dump"), Folders::Join(copy, "dump"), false, task.m_bAutomatic);
    // The account becomes a folder name here, so a name that leads elsewhere is refused: "." would
    // take the whole data folder and ".." the documents folder above it. The logs and dumps are
    // packed all the same.
    if (!account.empty() && account.find('/') == std::string::npos && account != "." && account != "..")
        CopyTree(Folders::Join(data, account), Folders::Join(copy, account), true, task.m_bAutomatic);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: 124 and 2 print as
    // "202403". The zero padding keeps the stamp at 14 digits.
    std::snprintf(stamp, sizeof(stamp), "%4d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string archive = Folders::Join(reports, Folders::SafeName(account + stamp + "pc.zip"));
    // Replaces the placeholder name; the worker reads the path back from the task to find the file
    // it uploads.
    task.SetArchivePath(archive);
    const bool packed = ZipFolder(archive, copy);
    // The working copy goes whether or not the archive was written.
    fs::remove_all(copy, ignored);
    if (!packed)
        TANSY_LOG(LOG_ERROR, "PackUploadLogs: %s could not be written", archive.c_str());
    return packed;
}

std::string GetOSVersionText()
{
    utsname name{};
    int major = 0;
    int minor = 0;
    // Both numbers must be read, and the rest of the release is ignored: "6.8.0-45-generic" gives
    // "Linux 6.8".
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2)
        return "Unknow";
    char text[64];
    std::snprintf(text, sizeof(text), "Linux %d.%d", major, minor);
    return text;
}

void ClearUploadLogFlags()
{
    // The keys are opened independently, so a machine key that cannot be opened does not keep the
    // user's mark from being reset.
    plat::RegKey machine;
    if (machine.Open(plat::RegHive::LocalMachine, TANSY_REG_KEY) == plat::kErrorSuccess)
        machine.SetString("UpLoadLog", "0");
    plat::RegKey user;
    if (user.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) == plat::kErrorSuccess)
        user.SetString("Crash", "0");
}

int UploadLogThreadProc(const std::shared_ptr<CUploadLogTask>& task)
{
    XLOG_FUNC_TRACE("UploadLogThreadProc");
    // Comes before the packing, which copies the log folder: a machine report written later would
    // miss the archive. Its failure does not stop the report.
    WriteLocalSystemInfo();
    if (task->m_bWithLogs && !PackUploadLogs(*task))
        return Fail(task, "the logs could not be packed");
    const std::string server = plat::GetProfileString("SDK", "ReportServer", "", SdkConfigFile(), 260);

    std::string fileId;
    if (task->m_bWithLogs) {
        const std::string archive = task->ArchivePath();
        struct stat info
        {
        };
        if (stat(archive.c_str(), &info) != 0)
            return Fail(task, "the archive is gone");
        const std::string name = fs::path(archive).filename().string();
        const std::string size = std::to_string(static_cast<uint64_t>(info.st_size));

        tagUploadLogRequestParam request;
        request.product = kProduct;
        request.tokenType = kTokenType;
        request.fileName = name;
        request.fileSize = size;
        request.uploadType = "pc";
        request.serverUrl = server;
        tagUploadLogRequestRet reply;
        if (syncUploadLogFileRequest(request, reply) != 0)
            return Fail(task, "the upload request was refused");
        fileId = reply.fileId;

        tagMakeUploadFileHttpHeaderParam headerParam;
        headerParam.account = LoginAccount();
        headerParam.name = name;
        headerParam.rangeStart = "0";
        // The range's end is inclusive: 1000 bytes run from "0" to "999". An empty archive gives
        // "0" instead of -1.
        headerParam.rangeEnd = std::to_string(info.st_size > 0 ? info.st_size - 1 : 0);
        headerParam.contentSize = size;
        headerParam.contentLength = size;
        headerParam.uploadTaskID = UploadLogTaskId(reply);
        tagMakeUploadFileHttpHeaderRet header;
        makeUploadFileHttpHeader(headerParam, header);

        auto transfer = std::make_shared<tagTaskInfo>(archive, 0, 1, 0);
        transfer->strUrl = reply.url;
        transfer->strHeader = header.header;
        // The transport gets a bare pointer and works on after this call returns, so the shared
        // record has to be held until heventDelete is signalled.
        if (uploadFile(transfer.get()) != 0)
            return Fail(task, "the transfer did not start");
        Post(task, WM_UPLOADLOG_START, transfer);

        // The transfer's own end event, not the tip's: a tip that is gone or hidden cannot hold the
        // report up, and a transfer that never ends is stopped after the limit.
        const bool ended =
            transfer->heventDelete->Wait(static_cast<int>(UploadWaitLimit().count()));
        if (!ended) {
            {
                // The status word is changed under the record's own lock, and the pause bit is
                // added so that the other bits stay. The second wait then gives the transport five
                // seconds to let go of the record.
                std::lock_guard lock(transfer->csStatus);
                transfer->uStatus |= STATUS_PAUSE;
            }
            if (!transfer->heventDelete->Wait(static_cast<int>(kRecordWait.count()))) {
                // Still the transport's: its record must outlive it.
                TANSY_LOG(LOG_ERROR, "UploadLogThreadProc: the stopped transfer did not end; its record stays");
                // This reference is never released, so the count cannot reach zero and the record
                // stays valid for the transport for the rest of the process.
                new std::shared_ptr<tagTaskInfo>(transfer);
            }
            // From the wait onwards every outcome resets the flags; the failures before it
            // (packing, announcing, starting the transfer) leave them as they were.
            ClearUploadLogFlags();
            return Fail(task, "the transfer did not end in time");
        }
        // An upload that ended without success sends no feedback; the report counts as made.
        if ((transfer->GetTaskState() & STATUS_SUCC) == 0) {
            ClearUploadLogFlags();
            return Fail(task, "the transfer ended with " + transfer->GetResponse());
        }
    }

    tagFeedbackParam feedback;
    feedback.product = kProduct;
    feedback.clientType = "PC";
    feedback.clientVersion = plat::GetProfileString("Upgrade", "AppVersion", "",
                                                    Folders::Join(theApp.GetProgramDir(), "Upgrade.ini"), 260);
    feedback.os = GetOSVersionText();
    feedback.title = task->m_strTitle;
    feedback.content = task->m_strContent;
    // Empty for a report without logs, which skips the whole upload block.
    feedback.fileId = fileId;
    feedback.tokenType = kTokenType;
    feedback.contentType = task->m_bAutomatic ? "1" : "0";
    feedback.serverUrl = server;
    // The result is kept until the flags are reset, so a refused feedback resets them too.
    const int result = syncFeedback(feedback);
    ClearUploadLogFlags();
    if (result != 0)
        return Fail(task, "the feedback was refused: " + std::to_string(result));
    Post(task, WM_UPLOADLOG_SUCCESS);
    return 0;
}
