// Path splitting of the engine.
#include "engine/PathUtil.h"

namespace {

// Cuts paths as plain text, without looking at the disk. BasicSplit makes the one cut that the
// public functions share: GetFileExt and GetFileDir return its parts unchanged, while SplitPath
// moves a dot-name from the extension back into the name. For "/dir/.profile" GetFileExt therefore
// gives ".profile", where SplitPath gives an empty extension.
struct PathParts
{
    std::string folder;
    std::string name;
    std::string ext;
};

// The last component is split at its last "."; a component whose only "." leads gets an empty name
// and the whole component as extension (SplitPath then repairs that for dot-names).
PathParts BasicSplit(const std::string& path)
{
    PathParts parts;
    const size_t slash = path.rfind('/');
    // Starting after the slash leaves it in the folder: "/a/b.tar.gz" gives start 3, folder "/a/",
    // name "b.tar" and extension ".gz".
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, start);
    const std::string last = path.substr(start);
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos) {
        parts.name = last;
    } else {
        parts.name = last.substr(0, dot);
        parts.ext = last.substr(dot);
    }
    return parts;
}

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void SplitPath(const std::string& path, std::string& folder, std::string& name, std::string& ext)
{
    PathParts parts = BasicSplit(path);
    // The name is empty for a dot-name, but also for a path ending in "/", which has no last
    // component and stays as it was split.
    if (parts.name.empty() && !path.empty()) {
        const std::string last = LastComponent(path);
        if (!last.empty()) {
            parts.folder = path.substr(0, path.size() - last.size());
            const size_t dot = last.rfind('.');
            if (dot != std::string::npos && dot > 0) {
                parts.name = last.substr(0, dot);
                parts.ext = last.substr(dot);
            } else {
                parts.name = last;
                parts.ext.clear();
            }
        }
    }
    folder = parts.folder;
    name = parts.name;
    ext = parts.ext;
}

std::string GetFileName(const std::string& path, bool withExt)
{
    const PathParts parts = BasicSplit(path);
    if (!withExt)
        return parts.name;
    // Joining the two parts also restores a dot-name, whose name part is empty.
    std::string name = parts.name + parts.ext;
    if (name.empty() && !path.empty())
        name = LastComponent(path);
    return name;
}

std::string GetFileExt(const std::string& path)
{
    return BasicSplit(path).ext;
}

std::string GetFileDir(const std::string& path)
{
    return BasicSplit(path).folder;
}
