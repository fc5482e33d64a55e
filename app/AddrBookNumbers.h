// The mobile-number rules of the address-book window: which numbers can be chosen at all, when the add
// button is enabled, what a typed number is refused for, and the forms under which a typed number is
// looked up among the contacts. The rules know only 11-digit mainland mobile numbers; anything else is
// refused here and left to nobody (the server checks the rest). Numbers from controls are wide texts,
// stored numbers are ANSI texts. No Qt, no state: the window (WndAddrBook.h), its tests and the fuzz
// target call them alike.
#pragma once

#include <array>
#include <string>

namespace addrbook {

// 11 digits, the first "1", not beginning with 1349 (CTansyApp::IsValidMobileNum).
bool IsMobileNumber(const std::wstring& number);
// 11 digits, the first "1", and a Unicom or Telecom segment: 130-133, 145, 153, 155, 156, 180, 181,
// 185, 186, 189, or 1349 (CWndAddrBook::IsValidUnicomAndTelecomNum).
bool IsUnicomOrTelecomNumber(const std::wstring& number);
// What the selection list takes: either rule, IsMobileNumber first.
bool IsAcceptableNumber(const std::wstring& number);
// The add button: exactly 11 characters, all digits 0 to 9 (the ANSI form of the field's text).
bool AddButtonEnabled(const std::string& ansi);

enum class ETypedNumber
{
    Ok,
    Own,       // "不用分享给自己哦！"
    Empty,     // "请输入分享联系人手机号码"
    Malformed, // "手机号码有误，请重新输入！"
};
// A number typed into the field, checked in this order: the user's own number, empty, not 11 digits.
ETypedNumber CheckTypedNumber(const std::wstring& typed, const std::wstring& own);
// The message of a refusal; empty for Ok.
const char* TypedNumberMessage(ETypedNumber check);

// The forms a stored number may have for a typed one: the last 11 characters as they are, with "86"
// and with "+86" in front, in the order they are tried.
std::array<std::string, 3> NumberForms(const std::string& typedAnsi);

} // namespace addrbook
