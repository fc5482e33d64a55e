// Fixtures of the overlay tests and benchmark: a sync folder on disk whose files and folders the test
// makes, the engine's rows for them, a UI database that serves those rows and bindings as the engine's
// would (keys are full local paths, a folder's ending with "/"), and texts as UTF-16LE bytes.
#pragma once

#include "Public/inc/Database/IDatabase.h"
#include "platform/core/TextCodec.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace apptest {

class FakeUIDatabase : public IDatabase
{
public:
    void Set(std::vector<tagSyncDirRow> bindings, std::map<std::string, tagLocalRow> rows)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bindings = std::move(bindings);
        m_rows = std::move(rows);
    }
    void SetUnfinished(const std::string& remoteId, int count)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_unfinished[remoteId] = count;
    }
    int Loads() const { return m_loads.load(); }

    bool GetSyncDirMaps(std::vector<tagSyncDirRow>& bindings) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        bindings.insert(bindings.end(), m_bindings.begin(), m_bindings.end());
        return true;
    }
    bool LoadLocalItemsOfDirs(std::map<std::string, tagLocalRow>& items,
                              const std::vector<tagSyncDirRow>&) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& [key, row] : m_rows)
            items[key] = row;
        ++m_loads;
        return true;
    }
    int GetUnfinishedTaskCount(const std::string& root) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_unfinished.find(root);
        return it == m_unfinished.end() ? 0 : it->second;
    }
    // "/" + REMOTE_ID + "/" + rest -> LOCAL_PATH + "/" + rest, as the engine maps stored paths.
    std::string RemoteToLocalPath(const std::string& remotePath) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const tagSyncDirRow& b : m_bindings) {
            const std::string head = "/" + b.REMOTE_ID + "/";
            if (remotePath.compare(0, head.size(), head) == 0)
                return b.LOCAL_PATH + "/" + remotePath.substr(head.size());
        }
        return {};
    }

    // What the overlay code never asks for.
    bool GetLoginRecords(std::vector<tagLoginRow>&) override { return false; }
    bool GetAccountPassword(const std::string&, std::string&) override { return false; }
    bool SaveLoginAccount(const std::string&, const std::string&, bool) override { return false; }
    bool GetUnfinishedTasks(std::vector<tagTaskTableRow>&) override { return false; }
    bool GetFinishedTasks(std::vector<tagTaskTableRow>&) override { return false; }
    bool GetFailedTasks(std::vector<tagTaskTableRow>&) override { return false; }
    bool GetConfigValue(const std::string& name, std::string& value) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_config.find(name);
        if (it == m_config.end())
            return false;
        value = it->second;
        return true;
    }
    bool SetConfigValue(const std::string& name, const std::string& value) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_config[name] = value;
        return true;
    }
    bool GetRemoteIdByLocalPath(const std::string&, std::string&) override { return false; }
    bool GetRecentTasks(std::vector<tagTaskTableRow>&) override { return false; }
    bool ClearSyncData() override { return false; }
    bool ClearSyncDirMap() override { return false; }
    int GetItemSyncState(const std::string&) override { return 7; }
    bool LoadLocalItems(std::map<std::string, tagLocalRow>&) override { return true; }
    bool GetAllLogins(std::map<std::string, tagLoginRow>&) override { return true; }
    bool Reserved16(std::string) override { return true; }
    bool SaveSyncDirMap(const std::string&, const std::string&, const std::string&) override { return false; }
    bool DeleteSyncDirMap(const std::string&) override { return false; }
    // The share states stored, in order.
    bool SetShareStatus(tagLocalRow row) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shareStatus.push_back(row);
        return true;
    }
    std::vector<tagLocalRow> ShareStatus() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shareStatus;
    }
    bool GetAllAccountsSyncDirs(std::vector<tagSyncDirRow>&) override { return true; }
    bool ClearCalSyncRecords() override { return false; }
    bool GetCalSyncRecords(std::vector<tagCalSynRecRow>&) override { return false; }

private:
    mutable std::mutex m_lock;
    std::vector<tagLocalRow> m_shareStatus;
    std::vector<tagSyncDirRow> m_bindings;
    std::map<std::string, tagLocalRow> m_rows;
    std::map<std::string, int> m_unfinished;
    std::map<std::string, std::string> m_config;
    std::atomic<int> m_loads{0};
};

// A sync folder at `root` (made when missing) with the items a test makes in it and their rows.
class OverlayTree
{
public:
    explicit OverlayTree(std::string root, std::string remoteId = "root0001") : m_root(std::move(root))
    {
        std::filesystem::create_directories(m_root);
        m_binding.REMOTE_ID = std::move(remoteId);
        m_binding.LOCAL_PATH = m_root;
    }
    const std::string& Root() const { return m_root; }
    const tagSyncDirRow& Binding() const { return m_binding; }

    // A file below the root with `size` bytes; its full path.
    std::string File(const std::string& rel, size_t size = 1)
    {
        const std::string path = m_root + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string bytes(size, 'x');
            [[maybe_unused]] const ssize_t n = write(fd, bytes.data(), bytes.size());
            close(fd);
        }
        return path;
    }
    std::string Folder(const std::string& rel)
    {
        const std::string path = m_root + "/" + rel;
        std::filesystem::create_directories(path);
        return path;
    }
    // A row for the item at a full path (a folder's key gets its "/").
    void Row(const std::string& path, int state)
    {
        const bool folder = std::filesystem::is_directory(path);
        tagLocalRow row;
        row.LOCAL_TYPE = folder ? "D" : "F";
        row.SYNCSTATE = state;
        m_rows[folder ? path + "/" : path] = row;
    }
    void Forget(const std::string& path)
    {
        m_rows.erase(path);
        m_rows.erase(path + "/");
    }
    const std::map<std::string, tagLocalRow>& Rows() const { return m_rows; }
    void Publish(FakeUIDatabase& db) const { db.Set({m_binding}, m_rows); }

private:
    std::string m_root;
    tagSyncDirRow m_binding;
    std::map<std::string, tagLocalRow> m_rows;
};

// UTF-16LE bytes of a UTF-8 text (with a terminator when asked), as the endpoints and the pipe carry
// texts.
inline std::string Utf16Bytes(const std::string& utf8, bool terminator = false)
{
    std::string bytes;
    for (char16_t unit : plat::TextCodec::Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    if (terminator)
        bytes.append(2, '\0');
    return bytes;
}

} // namespace apptest
