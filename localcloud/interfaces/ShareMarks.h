// How a folder listing marks the items of the owner's disk that are shared: "isShared" "1" and a
// "shareType" of "1" when shared by link, "2" when shared with accounts, "3" both ways, as the client's
// views draw their overlays. An item shared neither way keeps "isShared" "0" and has no "shareType".
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <set>
#include <string>

namespace localcloud {

class CCloud;

class CShareMarks
{
public:
    // The owner's links are read once; shares are asked per item.
    CShareMarks(CCloud& cloud, int64_t ownerId);
    // Marks the entry (a catalogInfo or contentInfo of itemId) when the item is shared.
    void Mark(pugi::xml_node info, const std::string& itemId) const;

private:
    CCloud& m_cloud;
    int64_t m_ownerId;
    std::set<std::string> m_linked;
};

} // namespace localcloud
