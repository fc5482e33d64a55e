// The address book's contact table: one flat row per contact, made for matching while the user types
// (number, name, lower-case name, the name's pinyin and the pinyin as telephone-keypad digits). The
// address-book window fills it from a loader thread; readers hold its lock while they read rows, and
// the match list only tries the lock, so typing never waits for a reload.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIcon;
struct tagAddrGroup;
struct _tagContactInfo;

struct tagUserInfo
{
    char szNumber[20];
    char szName[60];
    char szLowerName[60];
    // Syllables separated by blanks; the keypad digits have the same length, blanks where the pinyin
    // has no letter a to z.
    char* pPinyin;
    char* pKeypad;
    // Index in hUserImageList; -1 for none.
    int nHeadIndex;
    int64_t llContactId;
    std::vector<int> vecGroupIds;
};

// Valid only while the lock is held.
extern tagUserInfo* UserData;
extern int UserDataNum;
// The contacts' head pictures; null when the address book has none.
extern const std::vector<QIcon>* hUserImageList;

// Non-zero when the lock was taken without waiting.
int TryVisitUserInfo();
void BeginVisitUserInfo();
// Releases the lock and then hands every call left by CallWhenUserInfoFree to the GUI thread.
void EndVisitUserInfo();
// Queues a call for the GUI thread to run at the next release of the lock. When the lock is already
// free by the time the call is queued, it runs at the release of the caller's own retry (see the match
// list), so a release is never missed.
void CallWhenUserInfoFree(std::function<void()> call);

// Empties the table for a new address-book window: the rows are freed under the lock (after a loader
// still running has finished, so an older load cannot publish over the reset), the image list and the
// match-list chain are forgotten. The lock itself is the process's one and is never made again.
void ResetUserInfoTable();
// Rebuilds the table from the address book: the contacts are collected on the caller's thread (each
// once, at its first group), a worker of below-normal priority makes the rows and swaps them in under
// the lock. Returns the number of rows before the new table is in place.
int StartLoadUserInfo(const std::vector<std::unique_ptr<tagAddrGroup>>& groups);
// Waits for the loader started last, if any.
void WaitUserInfoLoader();
// Swaps in rows made by addrbook::BuildUserInfoRows (null for none): under the lock the old rows and
// their texts are freed. The table owns the rows afterwards.
void PublishUserInfo(tagUserInfo* rows, int count);
// Gives the first row whose number is the contact's phone (the whole text) the contact's head index.
// Any thread; returns 1, also for a null contact or an empty table.
int UpdateUserInfoHeadIndex(_tagContactInfo* contact);
