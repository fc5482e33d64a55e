// Digests of local files and their comparison (FileDigest.h).
#include "engine/FileDigest.h"

#include "sdk/KestrelSdk.h"

#include <strings.h>

std::string Md5Of(const std::string& path)
{
    char digest[33] = {};
    if (!path.empty())
        Md5CalFile(path.c_str(), digest);
    return digest;
}

bool SameDigest(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool SameKnownDigest(const std::string& a, const std::string& b)
{
    return !a.empty() && SameDigest(a, b);
}
