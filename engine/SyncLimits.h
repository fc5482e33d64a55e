// Limits every part of the engine applies alike, so that an item one part accepts is never refused by
// another (an upload the listing would not record would be uploaded again at every scan).
#pragma once

#include <cstdint>

// The largest file synced, in bytes: the server counts sizes in 32 bits.
inline constexpr uint64_t kMaxSyncFileSize = 4294967295ULL;
