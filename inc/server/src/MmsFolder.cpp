// CMmsFolder: the folders and safe names of saved MMS parts (see MmsFolder.h).
#include "inc/server/src/MmsFolder.h"

#include "platform/core/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

// NAME_MAX of the usual Linux file systems.
constexpr size_t kMaxName = 255;
// An extension longer than this is no extension worth keeping when a name is cut.
constexpr size_t kMaxExtension = 16;

// Follows links, so a link to a folder counts as a folder; a path that cannot be examined does
// not.
bool IsFolder(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates path as a folder unless it is one already.
bool MakeLevel(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // Creating first and checking afterwards lets two threads make the same level at once: the
    // loser gets EEXIST and still succeeds. A plain file of that name fails.
    return errno == EEXIST && IsFolder(path);
}

// At most size bytes of text, never ending inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t size)
{
    if (text.size() <= size)
        return text;
    size_t end = size;
    // text[end] is the first byte dropped. While it is a continuation byte, its character began
    // earlier, so the cut moves back to the lead byte: "abc" plus a two-byte character, cut to 4,
    // gives "abc".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string Resolved(const std::string& path)
{
    // realpath allocates the result, hence std::free. It fails for a path that does not exist,
    // which becomes "".
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

} // namespace

std::string CMmsFolder::SafeName(const std::string& name, const std::string& fallback)
{
    std::string safe = name;
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            c = '_';
    }
    // Tested before the dots are replaced, otherwise ".." would become "__" and miss the fallback.
    // The fallback is returned unchecked, so callers must pass a safe one.
    if (safe.empty() || safe == "." || safe == "..")
        return fallback;
    for (char& c : safe) {
        if (c != '.')
            break;
        c = '_';
    }
    if (safe.size() > kMaxName) {
        const size_t dot = safe.rfind('.');
        // The limit of 16 includes the dot. A 300-byte name ending in ".jpeg" keeps those 5 bytes
        // and at most 250 of the rest.
        const std::string extension =
            dot != std::string::npos && dot > 0 && safe.size() - dot <= kMaxExtension ? safe.substr(dot) : "";
        safe =
            CutUtf8(safe.substr(0, safe.size() - extension.size()), kMaxName - extension.size()) + extension;
    }
    return safe;
}

std::string CMmsFolder::Root(const std::string& account)
{
    const std::string documents = plat::Folders::DocumentsDir();
    if (documents.empty())
        return {};
    return documents + "/Nimbra/" + SafeName(account, "account") + "/MMS";
}

bool CMmsFolder::Make(const std::string& account, const std::string& msgID, std::string& folder)
{
    const std::string documents = plat::Folders::DocumentsDir();
    if (documents.empty() || !plat::Folders::MakeDirs(documents))
        return false;
    std::string path = documents;
    for (const std::string& level : {std::string("Nimbra"), SafeName(account, "account"), std::string("MMS"),
                                     SafeName(msgID, "message")}) {
        path += "/" + level;
        if (!MakeLevel(path))
            return false;
    }
    // Set only once each level exists; on failure the caller's value is unchanged.
    folder = path;
    return true;
}

bool CMmsFolder::PartPath(const std::string& folder, const std::string& name, const std::string& sn,
                          std::string& path)
{
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    // sn is cleaned too, as it becomes part of a file name.
    const std::string candidate = folder + "/" + SafeName(name, SafeName("attachment-" + sn, "attachment"));
    if (!IsInside(folder.substr(0, slash), candidate))
        return false;
    path = candidate;
    return true;
}

bool CMmsFolder::IsInside(const std::string& root, const std::string& path)
{
    // Only the parent is resolved, because the file itself may not exist yet.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string realRoot = Resolved(root);
    const std::string realParent = Resolved(path.substr(0, slash));
    if (realRoot.empty() || realParent.empty())
        return false;
    // The closing slash keeps "/a/MMS2" from passing as inside "/a/MMS".
    const std::string prefix = realRoot == "/" ? realRoot : realRoot + "/";
    return realParent.size() > prefix.size() && realParent.compare(0, prefix.size(), prefix) == 0;
}
