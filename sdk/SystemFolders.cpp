// CSystemFolders: the order and the hidden set of the system folders in a whole folder listing.
#include "sdk/SystemFolders.h"

#include <array>
#include <optional>
#include <string>

namespace {

// The folders shown first, in this order.
constexpr std::array<const char*, 3> kFirst = {"00019700101000000044", "00019700101000000043",
                                               "00019700101000000046"};
// The folders a listing never shows.
constexpr std::array<const char*, 2> kHidden = {"00019700101000000502", "00019700101000000500"};

bool Contains(const std::string& id, const char* fragment)
{
    return id.find(fragment) != std::string::npos;
}

} // namespace

void CSystemFolders::Arrange(std::vector<tagCatalogInfo>& list)
{
    std::array<std::optional<tagCatalogInfo>, kFirst.size()> first;
    std::vector<tagCatalogInfo> others;
    for (tagCatalogInfo& entry : list) {
        bool placed = false;
        for (size_t slot = 0; slot < kFirst.size() && !placed; ++slot) {
            if (Contains(entry.catalogID, kFirst[slot])) {
                first[slot] = std::move(entry);
                placed = true;
            }
        }
        if (placed || Contains(entry.catalogID, kHidden[0]) || Contains(entry.catalogID, kHidden[1]))
            continue;
        others.push_back(std::move(entry));
    }
    std::vector<tagCatalogInfo> arranged;
    arranged.reserve(others.size() + first.size());
    for (std::optional<tagCatalogInfo>& entry : first) {
        if (entry)
            arranged.push_back(std::move(*entry));
    }
    for (tagCatalogInfo& entry : others)
        arranged.push_back(std::move(entry));
    list = std::move(arranged);
}
