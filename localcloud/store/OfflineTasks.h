// Offline tasks: web addresses an account asked the service to fetch into its cloud disk. The local
// cloud keeps the list and the states the client sets; it fetches nothing from the web.
//
// States (the client's vocabulary, passed through): a new task is 1 (waiting). A listing by status 0
// holds every task, by any other status the tasks in that state; startNumber..endNumber (from 1,
// inclusive) cut a page out of it in creation order, 0 and 0 meaning all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class CCloud;

struct COfflineRow
{
    std::string contentId;
    std::string url;
    std::string urlHash; // lower-case hexadecimal MD5 of the address
    std::string priority = "0";
    std::string name;
    int state = 1;
    std::string startTime;
    std::string createTime;
    std::string endTime;
    int64_t received = 0;
    int64_t total = 0;
};

class COfflineTasks
{
public:
    COfflineTasks() = delete;

    static int Open(CCloud& cloud);
    // A new waiting task for the address; 0 or a code.
    static int Add(CCloud& cloud, int64_t accountId, const std::string& url, COfflineRow& out);
    static std::vector<COfflineRow> List(CCloud& cloud, int64_t accountId, int status, int first, int last);
    // Sets the state of the account's tasks named by content id (or, without one, by address hash);
    // the number of tasks changed, or -1 on a store error.
    static int SetState(CCloud& cloud, int64_t accountId, const std::string& contentId,
                        const std::string& urlHash, int state);
};

} // namespace localcloud
