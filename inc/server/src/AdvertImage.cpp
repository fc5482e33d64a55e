// CAdvertImage: safe names and bounded fetches of advert images.
//
// The fetch runs CHttpX's download on a thread of its own that shares the transfer record with the
// waiting caller, so the record lives exactly as long as either needs it: the caller may give up at
// its time-out, and the thread, once the transport has let go of the record, renames or removes the
// temporary file and frees the record.
#include "inc/server/src/AdvertImage.h"

#include "inc/http/HttpX.h"
#include "inc/http/TaskInfo.h"
#include "service/Log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_fetchNumber{0};
std::mutex g_runningMutex;
std::condition_variable g_runningEnded;
int g_running = 0;

void FetchEnded()
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    --g_running;
    g_runningEnded.notify_all();
}

struct tagImageFetch
{
    explicit tagImageFetch(const std::string& partPath) : task(partPath, 0, 0, 0) {}

    tagTaskInfo task;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;      // the thread has finished with the record and the files
    bool abandoned = false; // the caller stopped waiting: the image must not appear any more
    bool complete = false;
};

// ".<name>.<pid>-<n>.part" beside path: hidden, and unique, so two fetches of one image never share it.
std::string PartPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(++g_fetchNumber) +
           ".part";
}

void RunFetch(std::shared_ptr<tagImageFetch> fetch, std::string partPath, std::string path)
{
    CHttpX::SyncDownLoadHttpFileEx(&fetch->task, "GET");
    const unsigned state = fetch->task.GetTaskState();
    fetch->task.CloseFile();
    {
        std::lock_guard<std::mutex> lock(fetch->mutex);
        const bool whole =
            (state & STATUS_SUCC) != 0 && (state & (STATUS_FAILED | STATUS_PAUSE | STATUS_ABORTED)) == 0;
        fetch->complete = whole && !fetch->abandoned && std::rename(partPath.c_str(), path.c_str()) == 0;
        if (!fetch->complete)
            ::unlink(partPath.c_str());
        fetch->done = true;
        fetch->ended.notify_all();
    }
    fetch.reset(); // the record is released before the fetch counts as ended
    FetchEnded();
}

} // namespace

std::string CAdvertImage::FileName(const std::string& url)
{
    const std::string address = url.substr(0, url.find_first_of("?#"));
    const size_t slash = address.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::string();
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::string();
    return name;
}

bool CAdvertImage::Fetch(const std::string& url, const std::string& header, const std::string& path,
                         unsigned timeoutMs)
{
    const std::string partPath = PartPath(path);
    auto fetch = std::make_shared<tagImageFetch>(partPath);
    if ((fetch->task.GetTaskState() & STATUS_FAILED) != 0) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAdvertImage::Fetch", "%s cannot be created",
                              partPath.c_str());
        return false;
    }
    fetch->task.strUrl = url;
    fetch->task.strHeader = header;
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        ++g_running;
    }
    try {
        std::thread(RunFetch, fetch, partPath, path).detach();
    } catch (...) {
        FetchEnded();
        fetch->task.CloseFile();
        ::unlink(partPath.c_str());
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAdvertImage::Fetch",
                              "the transfer of %s cannot start", url.c_str());
        return false;
    }
    std::unique_lock<std::mutex> lock(fetch->mutex);
    if (fetch->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return fetch->done; }))
        return fetch->complete;
    fetch->abandoned = true;
    lock.unlock();
    {
        // Stops the transfer at its next piece; the thread then cleans up.
        std::lock_guard<std::recursive_mutex> status(fetch->task.csStatus);
        fetch->task.SetStatus(fetch->task.uStatus | STATUS_PAUSE);
    }
    CLog::Instance()->Log(CLOG_WARN, __FILE__, __LINE__, "CAdvertImage::Fetch",
                          "%s did not arrive within %u ms", url.c_str(), timeoutMs);
    return false;
}

bool CAdvertImage::WaitIdle(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_runningMutex);
    return g_runningEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_running == 0; });
}
