// libFuzzer target of the address book's number rules and its contact rows, the two places where text
// from outside (a typed number, the platform's names, numbers and pinyin) meets fixed rules and fixed
// fields. The input split at its first two NULs into a number, a name and a pinyin. Aborts when the
// rules disagree with their definitions (the add button takes exactly 11 ASCII digits; the selection
// list exactly those of them that begin with "1"; a typed number is Ok exactly when it is 11 digits and
// not the own number), when a lookup finds a contact whose phone is not one of the typed number's
// forms, or when a row's number or name is not a terminated prefix of its text ending on a whole UTF-8
// character, its lower-case copy differs from it anywhere but A to Z, or its keypad digits are not the
// pinyin's length with a digit exactly where the pinyin has a letter a to z.
#include "app/AddrBookContacts.h"
#include "app/AddrBookNumbers.h"
#include "app/UserInfoRow.h"
#include "app/UserInfoTable.h"

#include "inc/server/src/AdressOPRecords.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool ElevenDigits(const std::string& text)
{
    if (text.size() != 11)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The field is a prefix of the text (up to its first NUL), shorter than the field, and a cut never
// stops before a continuation byte unless nothing before it could be kept.
void CheckField(const char* field, size_t limit, const std::string& whole)
{
    const size_t length = std::strlen(field);
    Check(length < limit);
    const std::string cut(whole.c_str());
    Check(cut.compare(0, length, field) == 0);
    if (length < cut.size())
        Check(length == 0 || (static_cast<unsigned char>(cut[length]) & 0xC0) != 0x80);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\0');
    const std::string number = input.substr(0, first);
    const size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
    const std::string name =
        first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
    const std::string pinyin = second == std::string::npos ? std::string() : input.substr(second + 1);

    // The rules on the number as typed (each byte a character, as a control would hand it over).
    const std::wstring wide(number.begin(), number.end());
    Check(addrbook::AddButtonEnabled(number) == ElevenDigits(number));
    Check(addrbook::IsAcceptableNumber(wide) == (ElevenDigits(number) && number[0] == '1'));
    Check(!addrbook::IsUnicomOrTelecomNumber(wide) || addrbook::IsAcceptableNumber(wide));
    const addrbook::ETypedNumber typed = addrbook::CheckTypedNumber(wide, L"13900000001");
    Check((typed == addrbook::ETypedNumber::Ok) == (ElevenDigits(number) && number != "13900000001"));

    // A book of one contact with the input's texts, looked up by the typed number.
    tagGroupInfo group;
    group.groupId = "1";
    CAddrGroupList groups = addrbook::MakeGroups({group});
    tagItemInfo item;
    item.contactId = "7";
    item.groups = {1};
    item.name = name;
    item.mobile = {pinyin};
    item.szNameSpell = pinyin;
    addrbook::AddContacts(groups, {item});
    if (const _tagContactInfo* found = addrbook::FindContactByNumber(groups, number)) {
        const auto forms = addrbook::NumberForms(number);
        Check(found->strPhone == forms[0] || found->strPhone == forms[1] || found->strPhone == forms[2]);
    }

    // The contact's row.
    tagUserInfo* rows = addrbook::BuildUserInfoRows(addrbook::CollectContacts(groups));
    Check(rows != nullptr);
    const tagUserInfo& row = rows[0];
    CheckField(row.szNumber, sizeof(row.szNumber), pinyin);
    CheckField(row.szName, sizeof(row.szName), name);
    Check(std::strlen(row.szLowerName) == std::strlen(row.szName));
    for (size_t i = 0; row.szName[i]; ++i) {
        const char c = row.szName[i];
        Check(row.szLowerName[i] == ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c));
    }
    const std::string spelled(pinyin.c_str());
    Check(std::strlen(row.pPinyin) == spelled.size() && std::strlen(row.pKeypad) == spelled.size());
    for (size_t i = 0; i < spelled.size(); ++i) {
        const bool letter = spelled[i] >= 'a' && spelled[i] <= 'z';
        Check(letter ? (row.pKeypad[i] >= '2' && row.pKeypad[i] <= '9') : row.pKeypad[i] == ' ');
    }
    addrbook::FreeUserInfoRows(rows, 1);
    return 0;
}
