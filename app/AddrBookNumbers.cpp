// The mobile-number rules of the address book (AddrBookNumbers.h).
#include "app/AddrBookNumbers.h"

#include <algorithm>

namespace addrbook {

namespace {

// Judges mobile numbers by their length, characters and leading digits, and keeps no state. The
// shared digit test comes first in the rules for numbers, so the code after it can index the
// leading digits without a length check of its own. The lookup forms do not validate anything;
// they only cut and prefix the text.
constexpr size_t kMobileLength = 11;

// The 3-digit segments of Unicom and Telecom as the program knows them; 1349 is the one 4-digit one.
constexpr int kUnicomTelecomPrefixes[] = {130, 131, 132, 133, 145, 153, 155, 156, 180, 181, 185, 186, 189};

// A template because control texts are wide and stored numbers narrow. Only ASCII 0 to 9 pass, so
// full-width digits are refused.
template <typename Text> bool ElevenDigits(const Text& number)
{
    return number.size() == kMobileLength &&
           std::all_of(number.begin(), number.end(), [](auto c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool IsMobileNumber(const std::wstring& number)
{
    return ElevenDigits(number) && number[0] == L'1' && number.compare(0, 4, L"1349") != 0;
}

bool IsUnicomOrTelecomNumber(const std::wstring& number)
{
    if (!ElevenDigits(number) || number[0] != L'1')
        return false;
    // Tested on four digits before the table, whose three-digit entries do not include 134.
    if (number.compare(0, 4, L"1349") == 0)
        return true;
    // For 18600000000 this gives 100 + 80 + 6 = 186, which is in the table.
    const int prefix = (number[0] - L'0') * 100 + (number[1] - L'0') * 10 + (number[2] - L'0');
    return std::find(std::begin(kUnicomTelecomPrefixes), std::end(kUnicomTelecomPrefixes), prefix) !=
           std::end(kUnicomTelecomPrefixes);
}

bool IsAcceptableNumber(const std::wstring& number)
{
    return IsMobileNumber(number) || IsUnicomOrTelecomNumber(number);
}

bool AddButtonEnabled(const std::string& ansi)
{
    return ElevenDigits(ansi);
}

ETypedNumber CheckTypedNumber(const std::wstring& typed, const std::wstring& own)
{
    // An empty own number means it is not known; without that test an empty field would be
    // reported as the user's own number.
    if (!own.empty() && typed == own)
        return ETypedNumber::Own;
    if (typed.empty())
        return ETypedNumber::Empty;
    if (!ElevenDigits(typed))
        return ETypedNumber::Malformed;
    return ETypedNumber::Ok;
}

const char* TypedNumberMessage(ETypedNumber check)
{
    switch (check) {
    case ETypedNumber::Own:
        return "不用分享给自己哦！";
    case ETypedNumber::Empty:
        return "请输入分享联系人手机号码";
    case ETypedNumber::Malformed:
        return "手机号码有误，请重新输入！";
    case ETypedNumber::Ok:
        break;
    }
    return "";
}

std::array<std::string, 3> NumberForms(const std::string& typedAnsi)
{
    // "+8613800000000" is cut to "13800000000", so a typed country code does not end up doubled in
    // the forms below. Shorter text is used whole.
    const std::string last =
        typedAnsi.size() > kMobileLength ? typedAnsi.substr(typedAnsi.size() - kMobileLength) : typedAnsi;
    return {last, "86" + last, "+86" + last};
}

} // namespace addrbook
