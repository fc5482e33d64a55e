// The share marks of listed items (ShareMarks.h).
#include "localcloud/interfaces/ShareMarks.h"

#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/store/OutLinkStore.h"
#include "localcloud/store/ShareStore.h"

namespace localcloud {

// Collects the ids of the owner's linked items once, so that Mark can test each listed item
// against a set and query only the account shares. Links made after construction are not seen, so
// build one object per listing.
CShareMarks::CShareMarks(CCloud& cloud, int64_t ownerId) : m_cloud(cloud), m_ownerId(ownerId)
{
    COutLinkStore links(cloud.Db(), cloud.Clock());
    for (const COutLinkRow& link : links.OfOwner(ownerId))
        m_linked.insert(link.objId);
}

void CShareMarks::Mark(pugi::xml_node info, const std::string& itemId) const
{
    const bool linked = m_linked.count(itemId) != 0;
    const bool shared = CShareStore(m_cloud.Db(), m_cloud.Clock()).Find(m_ownerId, itemId).has_value();
    if (!linked && !shared)
        return;
    // Changes the existing element; pugixml ignores the call when the entry has no "isShared"
    // child.
    info.child("isShared").text().set("1");
    AddText(info, "shareType", linked && shared ? "3" : linked ? "1" : "2");
}

} // namespace localcloud
