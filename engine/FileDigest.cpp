// Digests of local files and their comparison (FileDigest.h).
#include "engine/FileDigest.h"

#include "sdk/KestrelSdk.h"

#include <ctime>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <tuple>
#include <unordered_map>

namespace {

// Files below this size are read again each time: their read costs less than keeping their digest.
constexpr off_t kCachedFrom = 1 << 20;
// At most this many digests are kept; past it the oldest half goes.
constexpr size_t kMaxCached = 256;
// A file changed less than this before its read may change again unseen by its times (a file system's
// time stamps may be as coarse as two seconds): its digest is not kept.
constexpr time_t kSettledSeconds = 3;

// What a file's status says of its content: equal stamps, equal bytes, once the file has settled.
struct SStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
    timespec changed = {};

    static SStamp Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
    bool operator==(const SStamp& other) const
    {
        return std::tie(device, inode, size, modified.tv_sec, modified.tv_nsec, changed.tv_sec,
                        changed.tv_nsec) == std::tie(other.device, other.inode, other.size,
                                                     other.modified.tv_sec, other.modified.tv_nsec,
                                                     other.changed.tv_sec, other.changed.tv_nsec);
    }
};

struct SCached
{
    SStamp stamp;
    std::string digest;
    unsigned long long used = 0;
};

std::mutex g_lock;
std::unordered_map<std::string, SCached> g_cache;
unsigned long long g_clock = 0;

std::string CachedDigest(const std::string& path, const SStamp& stamp)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_cache.find(path);
    if (it == g_cache.end())
        return "";
    if (!(it->second.stamp == stamp)) {
        g_cache.erase(it);
        return "";
    }
    it->second.used = ++g_clock;
    return it->second.digest;
}

void Keep(const std::string& path, const SStamp& stamp, const std::string& digest)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_cache.size() >= kMaxCached) {
        // The least recently used half goes.
        const unsigned long long cut = g_clock - kMaxCached / 2;
        for (auto it = g_cache.begin(); it != g_cache.end();)
            it = it->second.used <= cut ? g_cache.erase(it) : std::next(it);
    }
    g_cache[path] = {stamp, digest, ++g_clock};
}

} // namespace

std::string Md5Of(const std::string& path)
{
    char digest[33] = {};
    if (path.empty())
        return digest;
    // A large file's digest is computed once per change: the scan, the change's handling, the queueing
    // and the task each asked for it, and each read the whole file. It is kept by the file's status
    // (size, times, inode) and only when the file had settled before the read and did not change during it.
    struct stat before = {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < kCachedFrom) {
        Md5CalFile(path.c_str(), digest);
        return digest;
    }
    const SStamp stamp = SStamp::Of(before);
    if (std::string kept = CachedDigest(path, stamp); !kept.empty())
        return kept;
    const time_t began = std::time(nullptr);
    Md5CalFile(path.c_str(), digest);
    struct stat after = {};
    if (digest[0] != '\0' && ::stat(path.c_str(), &after) == 0 && SStamp::Of(after) == stamp &&
        before.st_ctim.tv_sec + kSettledSeconds <= began && before.st_mtim.tv_sec + kSettledSeconds <= began)
        Keep(path, stamp, digest);
    return digest;
}

bool SameDigest(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool SameKnownDigest(const std::string& a, const std::string& b)
{
    return !a.empty() && SameDigest(a, b);
}
