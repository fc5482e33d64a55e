/*
 * Hands digest comparison in this namespace to the global function.
 */
#include "engine/AnalyzeRows.h"

#include "engine/FileDigest.h"

namespace analyze {

bool SameDigest(const std::string& a, const std::string& b)
{
    // Without the leading ::, this would call itself endlessly.
    return ::SameDigest(a, b);
}

} // namespace analyze
