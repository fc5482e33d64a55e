// The address book as the address-book window holds it: the open platform's groups in reply order,
// each with its contacts in reply order. A contact in several groups is held once per group, as
// separate records. Built from the SDK's group and contact lists (copies the window received on the
// GUI thread), read by the window's tree and search, by the number lookup of the add button and by the
// contact table's loader (UserInfoTable.h). No Qt, no lock: whoever owns a list is its only user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct tagGroupInfo;
struct tagItemInfo;

// One contact under one group; also what UpdateUserInfoHeadIndex reads (the phone and head index).
struct _tagContactInfo
{
    int64_t llContactId = 0;
    std::string strPhone;       // the first number the platform gave; empty when it gave none
    std::string strDisplayName; // as the platform gave it
    std::string strPinyin;      // the name's pinyin, syllables separated by blanks
    int nHeadIndex = -1;        // no head image as loaded
    std::vector<int> vecGroupIds;
};

struct tagAddrGroup
{
    int nGroupId = 0;
    int nContactUserId = 0;
    std::string strGroupName;
    std::string strCreateTime;
    int nTotalCount = 0;
    std::vector<std::unique_ptr<_tagContactInfo>> contacts;
};

using CAddrGroupList = std::vector<std::unique_ptr<tagAddrGroup>>;

namespace addrbook {

// The groups of a group list whose id (atoi) is not -1, in order, without contacts.
CAddrGroupList MakeGroups(const std::vector<tagGroupInfo>& groups);
// Files every contact under each of its groups (the first group with that id; an item without groups
// goes to group 0; a group id that matches no group adds nothing).
void AddContacts(CAddrGroupList& groups, const std::vector<tagItemInfo>& items);
// The contact a typed number belongs to: the first, in group and then contact order, whose phone is one
// of NumberForms(typed) (each contact tried with the plain form first). Null when none.
const _tagContactInfo* FindContactByNumber(const CAddrGroupList& groups, const std::string& typedAnsi);
// Every contact once, at the first group that lists it: a contact of several groups is taken only when
// none of its groups came before (the contact table's rows).
std::vector<_tagContactInfo> CollectContacts(const CAddrGroupList& groups);

} // namespace addrbook
