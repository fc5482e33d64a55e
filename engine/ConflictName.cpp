// Conflict-copy names. Stamps are in local time, to the second: the conflict task renames with
// RENAME_NOREPLACE, so two conflicts of one item within a second fail the second rename instead of
// overwriting the first copy.
#include "engine/ConflictName.h"

#include "engine/PathUtil.h"
#include "engine/StringUtil.h"
#include "platform/core/TextUtil.h"

namespace {

const std::string kBackupMarker = "冲突备份";
const std::string kFolderMarker = "_conflict_";
const std::string kFolderMarkerWithStamp = "_conflict_2";

std::string BackupStamp(std::time_t when)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    return plat::StrFormat(" %04d-%02d-%02d %02d：%02d：%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                           tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The number of bytes that `chars` UTF-8 characters take from `pos` on, stopping at the text's end, so
// that a restamp never runs past the name nor cuts a character in half.
size_t BytesOfChars(const std::string& text, size_t pos, size_t chars)
{
    size_t end = pos;
    for (size_t n = 0; n < chars && end < text.size(); ++n) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return end - pos;
}

size_t CharCount(const std::string& text)
{
    size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Overwrites as many characters after `pos` as the stamp has with the stamp.
std::string Restamp(const std::string& name, size_t pos, const std::string& stamp)
{
    std::string out = name;
    out.replace(pos, BytesOfChars(name, pos, CharCount(stamp)), stamp);
    return out;
}

} // namespace

bool IsConflictName(const std::string& name)
{
    return name.find(kBackupMarker) != std::string::npos ||
           name.find(kFolderMarkerWithStamp) != std::string::npos;
}

std::string MakeConflictName(const std::string& name, std::time_t when)
{
    if (name.empty())
        return name;
    const std::string stamp = FormatTimeStamp(when, false);
    const size_t marker = name.rfind(kFolderMarkerWithStamp);
    if (marker != std::string::npos)
        return Restamp(name, marker + kFolderMarker.size(), stamp);
    // A folder whose name carries only the file marker gets a folder marker of its own.
    return plat::FitName(name, kFolderMarker + stamp);
}

std::string MakeConflictBackupName(const std::string& name, std::time_t when)
{
    if (name.empty())
        return name;
    const std::string stamp = BackupStamp(when);
    const size_t marker = name.rfind(kBackupMarker);
    if (marker != std::string::npos)
        return Restamp(name, marker + kBackupMarker.size(), stamp);
    if (name.find(kFolderMarkerWithStamp) != std::string::npos)
        return name;
    return name + "(" + kBackupMarker + stamp + ")";
}

std::string ConflictCopyFileName(const std::string& fileName, std::time_t when)
{
    const std::string stem = GetFileName(fileName, false);
    const std::string ext = GetFileExt(fileName);
    const std::string marked = MakeConflictBackupName(stem, when);
    // A restamped copy is as long as the copy it came from.
    if (marked.size() + ext.size() <= plat::kNameMaxBytes || !marked.starts_with(stem) || marked == stem)
        return marked + ext;
    return plat::FitName(stem, marked.substr(stem.size()) + ext);
}
