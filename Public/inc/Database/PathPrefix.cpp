// The end of the range that selects the texts beginning with a prefix.
#include "Public/inc/Database/PathPrefix.h"

std::string PrefixUpperBound(const std::string& prefix)
{
    std::string upper = prefix;
    while (!upper.empty() && static_cast<unsigned char>(upper.back()) == 0xFF)
        upper.pop_back();
    if (!upper.empty())
        upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    return upper;
}
