// The contact cache that the virtual drive keeps for an account ("contact_cache.ini" in
// <documents>/Tansy/<account>, written by vdrive/VDShareUser.cpp) and that XContact serves contact
// lists from. One contact per line, seventeen fields each ended by ";", list fields of elements each
// ended by ","; names, times, flags and notes percent-encoded.
//
// The file is shared with the writer through an advisory flock: the writer holds LOCK_EX on the file
// while it replaces it (a new file renamed over the old), the reader takes LOCK_SH. A reader that
// finds the lock taken tries again after 800 ms, a bounded number of times; a folder that does not
// exist is never waited for, and the file is never made in it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct tagItemInfo;

namespace mossel {

// One line (without its line end) as a contact: a missing ";" leaves that field and all later ones
// empty; a decoded field or element whose "%" is not followed by two hexadecimal digits stays empty;
// a group id that is no number is 0; empty list elements are skipped.
tagItemInfo ParseContactCacheLine(std::string_view line);
// Every line of the text, in order; a line may be of any length, "\r\n" and "\n" both end a line.
std::vector<tagItemInfo> ParseContactCache(std::string_view text);

enum class ECacheRead
{
    Read,       // contacts holds the file's contacts (none for a new, empty file)
    NoFolder,   // no documents folder, a refused account name or no account folder: nothing made
    Locked,     // the writer kept the file locked through every try
    Unreadable, // the file could not be opened or read
};

// <documents>/Tansy/<account>/contact_cache.ini; "" when the account is not one plain folder name or
// there is no documents folder. The Tansy folder is made when missing, the account's folder never.
std::string ContactCachePath(const std::string& account);
// Reads the account's cache, creating it empty in an existing account folder; a lock held by the
// writer is tried again after lockPause (tests shorten it).
ECacheRead ReadContactCache(const std::string& account, std::vector<tagItemInfo>& contacts,
                            std::chrono::milliseconds lockPause = std::chrono::milliseconds(800));

} // namespace mossel
