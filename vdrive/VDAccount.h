// The signed-in account of the drive: the narrow account text (MSISDN) that the folder's sign-in sets and
// that the requests of the drive's helpers carry. Empty while nobody is signed in. Any thread.
#pragma once

#include <string>

std::string VDSignedInAccount();
void SetVDSignedInAccount(const std::string& account);
