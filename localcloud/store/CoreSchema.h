// The core tables of the local cloud: accounts, sessions, the cloud disk, blobs, upload tasks and the
// change journal. Later components add their own schema parts (see CDatabase::ApplySchema).
#pragma once

namespace localcloud {

struct CSchemaPart;

const CSchemaPart& CoreSchema();

} // namespace localcloud
