// The feedback server's store: log files announced for upload (their bytes in the data folder's
// feedback/ folder, named by file id) and the feedback texts that may name one of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CCloud;

struct CFeedbackFileRow
{
    std::string fileId;
    std::string taskId; // 24 characters, as the client cuts it out of the upload address
    int64_t accountId = 0;
    std::string name;
    int64_t size = 0; // as announced
    int64_t received = 0;
};

class CFeedbackStore
{
public:
    CFeedbackStore() = delete;

    static int Open(CCloud& cloud);
    static std::string FolderOf(CCloud& cloud);
    // A new announced file (ids filled in); 0 or a code.
    static int AddFile(CCloud& cloud, CFeedbackFileRow& row);
    static std::optional<CFeedbackFileRow> FindFile(CCloud& cloud, const std::string& fileId);
    static int SetReceived(CCloud& cloud, const std::string& fileId, int64_t received);
    // One feedback: the form's fields by name (the token excluded); 0 or a code.
    static int AddFeedback(CCloud& cloud, int64_t accountId,
                           const std::map<std::string, std::string>& fields);
    // Every feedback, oldest first, as field name -> value (with "account").
    static std::vector<std::map<std::string, std::string>> Feedbacks(CCloud& cloud);
    static std::vector<CFeedbackFileRow> Files(CCloud& cloud);
};

} // namespace localcloud
