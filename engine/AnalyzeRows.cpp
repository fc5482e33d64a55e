#include "engine/AnalyzeRows.h"

#include <strings.h>

namespace analyze {

bool SameDigest(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace analyze
