// The rows of the contact table (UserInfoTable.h) made from the address book's contacts: the number
// and the name cut to their fields on a character boundary, the name with A to Z made small, the
// pinyin and its telephone-keypad digits as heap texts of the same length. No Qt and no lock: the
// loader builds a whole array before it takes the table's lock to swap it in.
#pragma once

#include <string>
#include <vector>

struct tagUserInfo;
struct _tagContactInfo;

namespace addrbook {

// Copies src with A to Z made small (other bytes unchanged) when dst can hold it with its terminator;
// otherwise leaves dst as it is.
void LowercaseAscii(const char* src, char* dst, int dstSize);
// Every letter a to z of the pinyin as its keypad digit (ITU-T E.161: abc 2, def 3, ghi 4, jkl 5,
// mno 6, pqrs 7, tuv 8, wxyz 9), every other byte a blank: "zhang san" gives "94264 726".
std::string KeypadDigits(const std::string& pinyin);
// Fills a zeroed row from the contact; the pinyin and keypad texts are the row's (calloc'd).
void FillUserInfoRow(const _tagContactInfo& contact, tagUserInfo& row);
// One row per contact, in order (new[]); null for none. Free with FreeUserInfoRows.
tagUserInfo* BuildUserInfoRows(const std::vector<_tagContactInfo>& contacts);
void FreeUserInfoRows(tagUserInfo* rows, int count);

} // namespace addrbook
