// Upload tasks: the first step of an upload announces files into a folder and receives a task id and
// a content id per file; the bytes then arrive against that task (possibly in ranges, possibly over
// several connections), and a complete, digest-checked file becomes a file of the disk (CDisk).
// The task keeps how many bytes of each file arrived, so an interrupted upload can resume.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;
class CDisk;
struct CChangeOrigin;

struct CUploadItemRow
{
    int64_t no = 0;
    std::string contentId;
    std::string name;
    int64_t size = 0;
    std::string digest;
    int64_t received = 0;
    bool needUpload = true;
};

struct CUploadTaskRow
{
    int64_t no = 0;
    std::string taskId;
    int64_t accountId = 0;
    std::string catalogId;
    int state = 0;
    // The first step's mark and device: the change the bytes make is theirs (HttpXUpload).
    bool ignoreEvent = false;
    std::string deviceId;
    std::string createTime;
    int64_t expires = 0;
    std::vector<CUploadItemRow> items;
};

class CUploadTasks
{
public:
    CUploadTasks(CDatabase& db, CClock& clock, CDisk& disk) : m_db(db), m_clock(clock), m_disk(disk) {}

    // A task for files into a live folder. Items without a content id get a new one.
    // 0, kResultCatalogMissing or SQLite's code.
    int Create(const CChangeOrigin& origin, const std::string& catalogId, std::vector<CUploadItemRow> items,
               int64_t ttlSeconds, CUploadTaskRow& out);
    std::optional<CUploadTaskRow> Find(int64_t accountId, const std::string& taskId);
    // The account's tasks that have not expired, oldest first.
    std::vector<CUploadTaskRow> Pending(int64_t accountId);
    // Records how many bytes of one file arrived. 0 or kResultContentMissing.
    int SetReceived(int64_t accountId, const std::string& taskId, const std::string& contentId,
                    int64_t received);
    int SetState(int64_t accountId, const std::string& taskId, int state);
    // 0 or kResultContentMissing when there is no such task.
    int Remove(int64_t accountId, const std::string& taskId);

private:
    std::vector<CUploadTaskRow> Query(const std::string& where, int64_t accountId, const std::string& key);

    CDatabase& m_db;
    CClock& m_clock;
    CDisk& m_disk;
};

} // namespace localcloud
