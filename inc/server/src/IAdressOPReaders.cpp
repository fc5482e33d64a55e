// CIAdressOP: the JSON readers of groups and contacts, and the number helpers (see IAdressOP.h).
//
// Replies are parsed as the UTF-8 they arrive in and every text is converted to the system code page
// on its own, so escapes the JSON parser decodes (\u, \", \\, \/) end up in the same code page as the
// rest. A member of an unexpected type raises an error of the JSON library; each entry catches its
// own, so the list and the caller's completion go on. Names and numbers are personal data: the log
// gets sizes and counts only.
#include "inc/server/src/IAdressOP.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/JsonReply.h"
#include "inc/server/src/PinyinDict.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/core/TextCodec.h"
#include "service/Log.h"

#include <json/json.h>

#include <exception>

namespace {

constexpr int kParseError = -50;
constexpr size_t kMaxNameBytes = 100;
constexpr size_t kPhoneDigits = 11;

using NumberList = std::vector<std::string> tagItemInfo::*;

// mobile first: the other kinds are appended to it in this order.
const std::pair<const char*, NumberList> kNumberLists[] = {
    {"mobile", &tagItemInfo::mobile},         {"workMobile", &tagItemInfo::workMobile},
    {"homeMobile", &tagItemInfo::homeMobile}, {"otherMobile", &tagItemInfo::otherMobile},
    {"iphone", &tagItemInfo::iphone},         {"tel", &tagItemInfo::tel},
    {"workTel", &tagItemInfo::workTel},       {"homeTel", &tagItemInfo::homeTel},
    {"otherTel", &tagItemInfo::otherTel},     {"shortTelNum", &tagItemInfo::shortTelNum},
    {"carTel", &tagItemInfo::carTel},         {"fax", &tagItemInfo::fax},
    {"workFax", &tagItemInfo::workFax},       {"homeFax", &tagItemInfo::homeFax},
    {"otherFax", &tagItemInfo::otherFax},     {"BP", &tagItemInfo::BP},
};

void LogError(const char* function, const char* format, int value)
{
    CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, format, value);
}

// A member's text in the system code page ("" when absent); throws for arrays and objects.
std::string Text(const Json::Value& object, const char* key)
{
    return Utf8ToAnsi(object[key].asString());
}

std::string Unescaped(const Json::Value& object, const char* key)
{
    return DecodeUnicodeEscapes(Text(object, key), true);
}

// Appends the text of every element of the member; nothing when it is absent or not an array.
void GetJSVecStr(const Json::Value& object, std::vector<std::string>& out, const char* key)
{
    const Json::Value& list = object[key];
    if (!list.isArray())
        return;
    for (const Json::Value& element : list)
        out.push_back(Utf8ToAnsi(element.asString()));
}

// A JSON text as it is, a JSON integer in decimal; anything else leaves out alone.
void GetJSStrOrIntToStr(const Json::Value& object, std::string& out, const char* key)
{
    const Json::Value& value = object[key];
    if (value.isString())
        out = Utf8ToAnsi(value.asString());
    else if (value.type() == Json::intValue)
        out = std::to_string(value.asLargestInt());
    else if (value.type() == Json::uintValue)
        out = std::to_string(value.asLargestUInt());
}

void ReadGroup(const Json::Value& element, tagGroupInfo& group)
{
    group.groupId = Text(element, "groupId");
    group.isFake = element["isFake"].asInt();
    group.totalCount = element["totalCount"].asInt();
    group.createTime = Text(element, "createTime");
    group.groupName = Unescaped(element, "groupName");
    group.contactUserId = Text(element, "contactUserId");
}

// Parses reply, reads its head (error_code, error_msg) into ret and then the rest with read(root).
// -50 (logged as fn) when the reply is not JSON or a member outside the entries has an unexpected type;
// else the platform's code.
template <class Ret, class Read> int ReadReply(const char* fn, const std::string& reply, Ret& ret, Read read)
{
    ret.error_code = kParseError;
    Json::Value root;
    if (!CJsonReply::Parse(reply, root)) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, fn, "stReader.parse");
        return kParseError;
    }
    try {
        ret.error_code = root.get("error_code", 0).asInt();
        ret.error_msg = Text(root, "error_msg");
        read(root);
    } catch (const std::exception&) {
        LogError(fn, "stReader.parse %d", kParseError);
        ret.error_code = kParseError;
        return kParseError;
    }
    return ret.error_code;
}

// Every element of list (none when it is no array) read by read(element, record, index) into a fresh
// record appended to out; an element that ends with an error (logged with its index) is kept as far as
// it was read.
template <class Record, class Read>
void ReadEntries(const char* fn, const Json::Value& list, std::vector<Record>& out, Read read)
{
    const Json::ArrayIndex count = list.isArray() ? list.size() : 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        Record record;
        try {
            read(list[i], record, i);
        } catch (const std::exception&) {
            LogError(fn, "%d", static_cast<int>(i));
        }
        out.push_back(std::move(record));
    }
}

} // namespace

std::string CIAdressOP::DealPhoneNo(const std::string& number)
{
    std::string digits;
    for (auto it = number.rbegin(); it != number.rend() && digits.size() < kPhoneDigits; ++it) {
        if (*it >= '0' && *it <= '9')
            digits.insert(digits.begin(), *it);
    }
    return digits;
}

void CIAdressOP::DealPhoneNoVec(const std::vector<std::string>& in, std::vector<std::string>& out)
{
    std::vector<std::string> normalised;
    normalised.reserve(in.size());
    for (const std::string& number : in)
        normalised.push_back(DealPhoneNo(number));
    out = std::move(normalised);
}

void CIAdressOP::addVec(std::vector<std::string>& destination, const std::vector<std::string>& source)
{
    destination.insert(destination.end(), source.begin(), source.end());
}

std::string CIAdressOP::CutOnCharacter(const std::string& text, size_t maxBytes)
{
    return plat::TextCodec::CutAnsi(text, maxBytes);
}

int CIAdressOP::ParseGroupGetListRet(const std::string& reply, tagGroupGetListRet& ret)
{
    XLOG_FUNC_TRACE("CIAdressOP::ParseGroupGetListRet");
    constexpr const char* fn = "CIAdressOP::ParseGroupGetListRet";
    return ReadReply(fn, reply, ret, [&](const Json::Value& root) {
        const Json::Value& groups = root["groups"];
        if (!groups.isArray())
            return;
        ReadEntries(fn, groups, ret.groups,
                    [](const Json::Value& element, tagGroupInfo& group, Json::ArrayIndex) {
                        ReadGroup(element, group);
                    });
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, fn, "%d groups",
                              static_cast<int>(ret.groups.size()));
    });
}

int CIAdressOP::ParseItemGetListRet(const std::string& reply, tagItemGetListRet& ret)
{
    XLOG_FUNC_TRACE("CIAdressOP::ParseItemGetListRet");
    constexpr const char* fn = "CIAdressOP::ParseItemGetListRet";
    CPinyinDict* dictionary = nullptr;
    const auto readItem = [&](const Json::Value& element, tagItemInfo& item, Json::ArrayIndex i) {
        GetJSStrOrIntToStr(element, item.contactId, "contactId");
        const Json::Value& groups = element["groups"];
        for (Json::ArrayIndex g = 0; groups.isArray() && g < groups.size(); ++g)
            item.groups.push_back(groups[g].isInt() ? groups[g].asInt()
                                                    : CServerFrame::Atoi(groups[g].asString()));
        for (const auto& [key, list] : kNumberLists) {
            GetJSVecStr(element, item.*list, key);
            DealPhoneNoVec(item.*list, item.*list);
            if (list != &tagItemInfo::mobile)
                addVec(item.mobile, item.*list);
        }
        item.name = Unescaped(element, "name");
        item.familyName = Unescaped(element, "familyName");
        item.middleName = Unescaped(element, "middleName");
        item.givenName = Unescaped(element, "givenName");
        item.nickName = Unescaped(element, "nickName");
        const std::string joined = item.familyName + item.middleName + item.givenName;
        if (joined.size() > item.name.size())
            item.name = joined;
        if (item.name.empty())
            item.name = item.nickName;
        item.name = CutOnCharacter(item.name, kMaxNameBytes);
        GetNameSpell(dictionary, item.name, item.szNameSpell);
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, fn, "%d: name %d bytes, %d numbers",
                              static_cast<int>(i), static_cast<int>(item.name.size()),
                              static_cast<int>(item.mobile.size()));
        std::vector<std::string> notes;
        GetJSVecStr(element, notes, "note");
        for (const std::string& note : notes)
            item.note.push_back(DecodeUnicodeEscapes(note, true));
    };
    return ReadReply(fn, reply, ret, [&](const Json::Value& root) {
        ret.totalCount = root.get("totalCount", 0).asInt();
        dictionary = GetPinyinDict("");
        ReadEntries(fn, root["items"], ret.items, readItem);
    });
}
