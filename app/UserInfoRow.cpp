// The contact table's rows (UserInfoRow.h).
#include "app/UserInfoRow.h"

#include "app/AddrBookContacts.h"
#include "app/UserInfoTable.h"

#include "platform/core/TextCodec.h"

#include <cstdlib>
#include <cstring>

namespace addrbook {

namespace {

// A heap copy that the row owns (the outside readers free nothing; the table does, with free).
char* HeapText(const std::string& text)
{
    auto* copy = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (copy)
        std::memcpy(copy, text.data(), text.size());
    return copy;
}

// The text cut to a field of that size with its terminator. The field keeps whole characters only: a
// name cut in the middle of one would show a broken character and match nothing typed.
template <size_t N> void CopyField(char (&field)[N], const std::string& text)
{
    const std::string cut = plat::TextCodec::CutAnsi(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

} // namespace

void LowercaseAscii(const char* src, char* dst, int dstSize)
{
    const size_t length = std::strlen(src);
    if (dstSize < 0 || static_cast<size_t>(dstSize) < length + 1)
        return;
    for (size_t i = 0; i < length; ++i)
        dst[i] = (src[i] >= 'A' && src[i] <= 'Z') ? static_cast<char>(src[i] - 'A' + 'a') : src[i];
    dst[length] = '\0';
}

std::string KeypadDigits(const std::string& pinyin)
{
    static const char kDigits[] = "22233344455566677778889999";
    std::string keypad(pinyin.size(), ' ');
    for (size_t i = 0; i < pinyin.size(); ++i)
        if (pinyin[i] >= 'a' && pinyin[i] <= 'z')
            keypad[i] = kDigits[pinyin[i] - 'a'];
    return keypad;
}

void FillUserInfoRow(const _tagContactInfo& contact, tagUserInfo& row)
{
    CopyField(row.szNumber, contact.strPhone);
    CopyField(row.szName, contact.strDisplayName);
    LowercaseAscii(row.szName, row.szLowerName, sizeof(row.szLowerName));
    // A pinyin with a NUL inside stops there, as the readers see it.
    const std::string pinyin(contact.strPinyin.c_str());
    row.pPinyin = HeapText(pinyin);
    row.pKeypad = HeapText(KeypadDigits(pinyin));
    row.nHeadIndex = contact.nHeadIndex;
    row.llContactId = contact.llContactId;
    row.vecGroupIds = contact.vecGroupIds;
}

tagUserInfo* BuildUserInfoRows(const std::vector<_tagContactInfo>& contacts)
{
    if (contacts.empty())
        return nullptr;
    auto* rows = new tagUserInfo[contacts.size()]();
    for (size_t i = 0; i < contacts.size(); ++i)
        FillUserInfoRow(contacts[i], rows[i]);
    return rows;
}

void FreeUserInfoRows(tagUserInfo* rows, int count)
{
    if (!rows)
        return;
    for (int i = 0; i < count; ++i) {
        std::free(rows[i].pPinyin);
        std::free(rows[i].pKeypad);
    }
    delete[] rows;
}

} // namespace addrbook
