// The loader of the contact table (UserInfoTable.h): the address-book window hands it its groups each
// time a contact list arrives from the service. StartLoadUserInfo collects every contact once on the
// caller's thread and a worker of low priority turns them into rows and swaps them in under the
// table's lock. Each load is numbered; a worker that finishes after a newer load has been swapped in
// drops its rows, so an older list never replaces a newer one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One contact of the address book as the service lists it.
struct tagAddressContact
{
    int64_t llContactId = 0;
    std::vector<int> vecGroupIds;
    std::string strName;
    // The name in pinyin, syllables separated by blanks.
    std::string strPinyin;
    std::string strMobile;
};

struct tagAddressGroup
{
    int nGroupId = 0;
    std::vector<tagAddressContact> contacts;
};

// The previous table's count. The new table is swapped in later by the worker.
int StartLoadUserInfo(const std::vector<tagAddressGroup>& groups);

// The pinyin as telephone-keypad digits (abc 2 ... wxyz 9), every other character a blank.
std::string KeypadDigits(const std::string& pinyin);

// Each contact once, taken from the first of its groups in the list's order.
std::vector<tagAddressContact> CollectContacts(const std::vector<tagAddressGroup>& groups);

// What the worker does: builds the rows and swaps them in unless a load numbered later has been swapped
// in already; false then (the rows are freed). Numbers come from NextUserInfoLoad.
bool LoadUserInfo(std::vector<tagAddressContact> contacts, uint64_t load);
uint64_t NextUserInfoLoad();
// Waits until the workers started so far have ended (tests, and the program's exit).
void WaitUserInfoLoads();
