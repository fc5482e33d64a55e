#include "engine/AnalyzeRows.h"

#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"

#include <strings.h>

namespace analyze {

bool SameDigest(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

CUserDB* OpenUserDb()
{
    CUserDB* db = EngineDatabases().pUserDB;
    return db && db->IsOpen() ? db : nullptr;
}

} // namespace analyze
