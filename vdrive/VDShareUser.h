// The share-user list's file: "contact_cache.ini" in the account's documents folder, one line of 17
// fields per contact, read later by the automation module.
#pragma once

#include <string>
#include <vector>

struct tagItemInfo;

// One line of the file, "\r\n" included.
std::string ContactCacheLine(const tagItemInfo& item);
// Writes the whole file for the account in RCSLoginInfo (the part before its first ';'); false
// without an account or when the file could not be written (the old file then stays as it was).
bool WriteItemInfoToFile(const std::vector<tagItemInfo>& items);
