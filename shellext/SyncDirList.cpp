// The bound sync folders (SyncDirList.h).
#include "SyncDirList.h"

#include "ShellExConst.h"

#include "platform/registry/RegKey.h"

namespace shellex {

namespace {

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "é" has two bytes
// and counts as one.
size_t CharCount(std::string_view utf8)
{
    size_t count = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

std::vector<std::string> SplitSyncDirPath(std::string_view value, size_t minChars)
{
    std::vector<std::string> folders;
    while (!value.empty()) {
        const size_t end = value.find(';');
        const std::string_view piece = value.substr(0, end);
        // The separate empty test matters when minChars is 0, where an empty piece would otherwise
        // pass.
        if (CharCount(piece) >= minChars && !piece.empty())
            folders.emplace_back(piece);
        // Without a ";" the rest is consumed whole; npos + 1 would wrap to 0, remove nothing and
        // loop forever. "/a;/b" leaves "/b", then nothing.
        value.remove_prefix(end == std::string_view::npos ? value.size() : end + 1);
    }
    return folders;
}

bool IsBelowFolder(std::string_view folder, std::string_view path)
{
    // The size test comes first so that the index is valid. For "/a", the path "/a/b" is below,
    // while "/ab" and "/a" itself are not.
    return path.size() > folder.size() && path[folder.size()] == '/' && path.substr(0, folder.size()) == folder;
}

int SyncDirRelation(const std::vector<std::string>& folders, std::string_view path)
{
    for (const std::string& folder : folders) {
        if (folder.empty() || path.empty() || folder[0] != path[0])
            continue;
        size_t i = 0;
        // Finds the common prefix length i. For the folder "/home/a": "/home/a" ends both and
        // gives 1; "/home/a/x" goes on with "/" and gives -1; "/home" stops at 5, where the folder
        // has "/", and gives -2; "/home/ab" decides nothing and the next folder is tried.
        while (i < folder.size() && i < path.size() && folder[i] == path[i])
            ++i;
        if (i == folder.size()) {
            if (i == path.size())
                return 1;
            if (path[i] == '/')
                return -1;
        } else if (i == path.size() && folder[i] == '/') {
            return -2;
        }
    }
    return 0;
}

std::string ReadSyncDirPath()
{
    plat::RegKey key;
    std::string value;
    // A missing key or value reads as empty text, which SplitSyncDirPath turns into no folders.
    if (key.Open(plat::RegHive::CurrentUser, kTansyKey) != plat::kErrorSuccess ||
        key.QueryString(kSyncDirPathValue, value) != plat::kErrorSuccess)
        return {};
    return value;
}

} // namespace shellex
