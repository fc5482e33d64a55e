// Replacing a file atomically, as every writer of a settings file here must: readers see the old
// file or the new one, never a half-written one.
#pragma once

#include <string>
#include <string_view>

namespace plat {

class FileReplace
{
public:
    // The file a write to path replaces: absolute, with symbolic links resolved (a write through a
    // link replaces the file it points at, not the link).
    static std::string Target(const std::string& path);
    // Writes data to a temporary file in the target's folder with the mode of the file it replaces
    // (a new file gets 0666 less the umask), fsyncs it, renames it over the target and fsyncs the
    // folder. 0 or errno; on failure the old file is untouched and no temporary file remains.
    static int Write(const std::string& path, std::string_view data);
};

} // namespace plat
