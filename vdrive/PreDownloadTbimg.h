// The thumbnail pre-download: after a cache has stored a fresh listing of a cloud folder, the
// thumbnails of its pictures are fetched in the background into a tree under the account's documents
// folder that mirrors the cloud folders:
//
//   <documents>/Tansy/<account>/DownloadFile/<display path>/<contentID><extension of contentName>
//
// (fetched as "<contentID>.tmp" and renamed into place), so that the view's thumbnail mode shows them
// from local files. Jobs run on a pool of two workers (PreDownloadTbimgThreadPool).
//
// Every part of such a path comes from the server (folder names, content ids, names): each is checked
// on its own, and a part that could lead out of the thumbnail folder (a separator, "..", a control
// character) skips the thumbnail. Only http and https addresses are fetched. A download that does not
// end within kDownloadLimit is stopped; a failed one leaves no ".tmp" behind.
#pragma once

#include "sdk/KestrelSdk.h" // the listings the jobs carry

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class ThreadPool;

// A job's parameter; the pool owns it once queued.
class IDownloadPara
{
public:
    virtual ~IDownloadPara() = default;
};

// A cloud folder's (or a shared sub-folder's) listing.
class DownloadPara : public IDownloadPara
{
public:
    DownloadPara(const std::string& id, const tagGetDiskRet& ret) : catalogId(id), listing(ret)
    {
        listing.pUser = nullptr; // the request it answered is not the job's
    }
    std::string catalogId;
    tagGetDiskRet listing;
};

// The received-share list.
class SpecDownloadPara : public IDownloadPara
{
public:
    SpecDownloadPara(const std::string& id, const tagGetShareListRsp& ret) : catalogId(id), listing(ret)
    {
        listing.pUser = nullptr;
    }
    std::string catalogId;
    tagGetShareListRsp listing;
};

class ThreadJob
{
public:
    virtual ~ThreadJob() = default;
    virtual void DoJob(IDownloadPara* para) = 0;
};

// A folder of the cloud drive (display path from the catalog cache).
class PreDownloadTbimgJob : public ThreadJob
{
public:
    void DoJob(IDownloadPara* para) override;
};

// A sub-folder of a received share (display path from the share-file cache).
class PreDownloadShareTbimgJob : public ThreadJob
{
public:
    void DoJob(IDownloadPara* para) override;
};

// The received-shares folder itself.
class PreDownloadSpecShareTbimgJob : public ThreadJob
{
public:
    void DoJob(IDownloadPara* para) override;
};

class PreDownloadTbimgThreadPool
{
public:
    // The process-wide pool of two workers, made on first use.
    static ThreadPool* GetInstance();
    // Queues the job with its parameter (both owned by the pool from here on); runs DoJob on a worker
    // and deletes both. Nothing is queued while no account is set (PreDownloadTbimg::SetAccount).
    static void Queue(ThreadJob* job, IDownloadPara* para);
    // What the pool runs for one queued pair.
    static void CallProc(void* pair);
};

// One thumbnail to fetch: the file and the local folder that receives it (ending in "/").
struct tagBreviary
{
    tagContentInfo info;
    std::string folder;
};

class PreDownloadTbimg
{
public:
    using BreviaryMap = std::map<std::string, std::string>;

    // A download that has not ended after this long is stopped.
    static constexpr std::chrono::seconds kDownloadLimit{120};

    // The signed-in account whose documents folder receives the thumbnails; empty: none are fetched.
    static void SetAccount(const std::string& account);
    // The view's thumbnail map (content id -> update time) and the lock that guards it; null: none.
    static void SetBreviaryMap(BreviaryMap* map, std::mutex* lock);

    // "<documents>/Tansy/<account>/DownloadFile/<folder>"; "" for an empty folder, an account that is
    // not one plain name, or a folder with a part that is not a plain folder name.
    static std::string GetBreviaryPath(const std::string& folder);
    // The files of the listing whose thumbnail is not there yet (or changed), last file first. True
    // when the list holds one.
    static bool GenerateBngRUL(const tagGetDiskRet& listing, const std::string& displayPath,
                               std::vector<tagBreviary>& out);
    static bool SpecialGenerateBngRUL(const tagGetShareListRsp& listing, const std::string& displayPath,
                                      std::vector<tagBreviary>& out);
    static void DoDownLoadBreviaryFiles(const std::vector<tagBreviary>& breviaries);
    // Fetches url into tmpPath and renames it to finalPath; then records the thumbnail in the view's
    // map. moved is false when the rename failed.
    static bool DownloadMyPerTask(const std::string& tmpPath, const std::string& url, const std::string& finalPath,
                                  bool& moved, const std::string& contentId, const std::string& updateTime);

    // The extension of a file name: from its last "." on, "" without one.
    static std::string ExtensionOf(const std::string& name);
};
