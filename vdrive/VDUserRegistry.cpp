/*
 * Reads the current user's registry afresh on each call and turns a failed open or read into an
 * empty string or 0, so callers can't tell an error from an absent entry.
 */
#include "VDUserRegistry.h"

#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"

#include <strings.h>

namespace {

constexpr char kProductKey[] = "SOFTWARE\\Quorlane\\Tansy";
constexpr char kSyncDirKey[] = "SOFTWARE\\Quorlane\\Tansy\\SyncDir";
constexpr size_t kUserIdMax = 2048;

} // namespace

std::u16string VDCurrentUserId()
{
    plat::RegKey key;
    std::string value;
    if (key.Open(plat::RegHive::CurrentUser, kProductKey) != plat::kErrorSuccess ||
        key.QueryString("User_ID", value, kUserIdMax) != plat::kErrorSuccess)
        return {};
    return plat::TextCodec::Utf8ToUtf16(value);
}

int IsFolderLocalSynFolder(const char* id)
{
    // No id is bound: an empty one would otherwise match every name containing it.
    if (!id || !*id)
        return 0;
    plat::RegKey key;
    if (key.Open(plat::RegHive::CurrentUser, kSyncDirKey) != plat::kErrorSuccess)
        return 0;
    const std::string wanted(id);
    std::string name;
    // The first EnumValue failure ends the scan, whether the names ran out or a read failed.
    for (uint32_t index = 0; key.EnumValue(index, name) == plat::kErrorSuccess; ++index) {
        if (strcasecmp(name.c_str(), id) == 0)
            return 1;
        // Unlike the whole-name test above, this one respects case: id "ab" matches "AB" and
        // "u1ab" but not "u1AB".
        if (name.find(wanted) != std::string::npos)
            return 1;
    }
    return 0;
}
