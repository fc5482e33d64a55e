// The address book in memory (AddrBookContacts.h).
#include "app/AddrBookContacts.h"

#include "app/AddrBookNumbers.h"
#include "inc/server/src/AdressOPRecords.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace addrbook {

// Turns the platform's group and contact lists into one tree of groups and answers lookups on it.
// Groups have to be made first, because contacts are filed only under groups already in the list.
// Each filed copy carries the contact's full list of group ids, and that list is what later lets
// the tree be flattened again without duplicates.
CAddrGroupList MakeGroups(const std::vector<tagGroupInfo>& groups)
{
    CAddrGroupList list;
    for (const tagGroupInfo& info : groups) {
        const int id = std::atoi(info.groupId.c_str());
        if (id == -1)
            continue;
        auto group = std::make_unique<tagAddrGroup>();
        group->nGroupId = id;
        group->nContactUserId = std::atoi(info.contactUserId.c_str());
        group->strGroupName = info.groupName;
        group->strCreateTime = info.createTime;
        group->nTotalCount = info.totalCount;
        list.push_back(std::move(group));
    }
    return list;
}

void AddContacts(CAddrGroupList& groups, const std::vector<tagItemInfo>& items)
{
    // A static list, so that the reference below can bind to either list without a copy.
    static const std::vector<int> kNoGroup{0};
    for (const tagItemInfo& item : items) {
        const std::vector<int>& ids = item.groups.empty() ? kNoGroup : item.groups;
        for (int id : ids) {
            const auto group = std::find_if(groups.begin(), groups.end(), [id](const auto& candidate) {
                return candidate->nGroupId == id;
            });
            if (group == groups.end())
                continue;
            auto contact = std::make_unique<_tagContactInfo>();
            contact->llContactId = std::strtoll(item.contactId.c_str(), nullptr, 10);
            if (!item.mobile.empty())
                contact->strPhone = item.mobile.front();
            contact->strDisplayName = item.name;
            contact->strPinyin = item.szNameSpell;
            // The whole id list is kept, not just this group's id, since CollectContacts
            // recognises copies by it.
            contact->vecGroupIds = ids;
            (*group)->contacts.push_back(std::move(contact));
        }
    }
}

const _tagContactInfo* FindContactByNumber(const CAddrGroupList& groups, const std::string& typedAnsi)
{
    // The forms are compared as exact text, so a stored phone with blanks or hyphens does not
    // match.
    const std::array<std::string, 3> forms = NumberForms(typedAnsi);
    for (const auto& group : groups)
        for (const auto& contact : group->contacts)
            if (std::find(forms.begin(), forms.end(), contact->strPhone) != forms.end())
                return contact.get();
    return nullptr;
}

std::vector<_tagContactInfo> CollectContacts(const CAddrGroupList& groups)
{
    std::vector<_tagContactInfo> contacts;
    std::set<int> done;
    for (const auto& group : groups) {
        for (const auto& contact : group->contacts) {
            // A contact of groups 3 and 7 is taken at 3; when 7 is reached, 3 is in done and the
            // copy is passed over. A contact with a single group has no second copy to look for.
            const bool seen = contact->vecGroupIds.size() >= 2 &&
                              std::any_of(contact->vecGroupIds.begin(), contact->vecGroupIds.end(),
                                          [&done](int id) { return done.count(id) != 0; });
            if (!seen)
                contacts.push_back(*contact);
        }
        // Entered only after the group's own contacts, or each contact of several groups would
        // find its current group in done and be lost.
        done.insert(group->nGroupId);
    }
    return contacts;
}

} // namespace addrbook
