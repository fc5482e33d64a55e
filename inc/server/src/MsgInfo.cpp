// Readers of the message records (see MsgInfo.h). The message and its parts, receipts and contacts are
// read in any order of their children, in one walk each; the listing entries (messageInfo, diskInfo)
// are read by forward lookup, so their children must come in the order the server has always sent them
// (the listing's folder entries likewise, through the folder record's table in CatalogInfo.cpp). Like
// the folder reader, these open no trace of their own: a listing calls them once per entry, and the
// parse operation around them is traced.
#include "inc/server/src/MsgInfo.h"

#include "inc/toolsHelp/Base64.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

#include <array>
#include <cstddef>

namespace {

template <class Record> struct tagField
{
    const char* name;
    std::string Record::*field;
};

constexpr tagField<tagUniMsg> T_UNIMSG_FIELDS[] = {
    {"ttlType", &tagUniMsg::ttlType},
    {"ttl", &tagUniMsg::ttl},
    {"msgID", &tagUniMsg::msgID},
    {"oID", &tagUniMsg::oID},
    {"usr", &tagUniMsg::usr},
    {"rcv", &tagUniMsg::rcv},
    {"snd", &tagUniMsg::snd},
    {"mType", &tagUniMsg::mType},
    {"drct", &tagUniMsg::drct},
    {"lType", &tagUniMsg::lType},
    {"t", &tagUniMsg::t},
    {"sz", &tagUniMsg::sz},
    {"osz", &tagUniMsg::osz},
    {"flt", &tagUniMsg::flt},
    {"cc", &tagUniMsg::cc},
    {"bcc", &tagUniMsg::bcc},
    {"ctlg", &tagUniMsg::ctlg},
    {"txtType", &tagUniMsg::txtType},
    {"mCls", &tagUniMsg::mCls},
    {"mdType", &tagUniMsg::mdType},
    {"pID", &tagUniMsg::pID},
    {"impt", &tagUniMsg::impt},
    {"dFlg", &tagUniMsg::dFlg},
    {"rdFlg", &tagUniMsg::rdFlg},
    {"rpFlg", &tagUniMsg::rpFlg},
    {"state", &tagUniMsg::state},
    {"fwdFlg", &tagUniMsg::fwdFlg},
    {"cmnt", &tagUniMsg::cmnt},
    {"cNum", &tagUniMsg::cNum},
    {"attachInfo", &tagUniMsg::attachInfo},
    {"duration", &tagUniMsg::duration},
    {"channel", &tagUniMsg::channel},
    {"deDuplicateSrvFlag", &tagUniMsg::deDuplicateSrvFlag},
};

constexpr tagField<tagMsgCtn> T_MSGCTN_FIELDS[] = {
    {"sn", &tagMsgCtn::sn},
    {"name", &tagMsgCtn::name},
    {"size", &tagMsgCtn::size},
    {"type", &tagMsgCtn::type},
    {"url", &tagMsgCtn::url},
    {"cid", &tagMsgCtn::cid},
    {"phyFileID", &tagMsgCtn::phyFileID},
};

constexpr tagField<tagMsgRcvRpt> T_RCVRPT_FIELDS[] = {
    {"rcv", &tagMsgRcvRpt::rcv},
    {"stat", &tagMsgRcvRpt::stat},
};

constexpr tagField<tagMsgContact> T_CONTACT_FIELDS[] = {
    {"msgCtntType", &tagMsgContact::msgCtntType},
    {"msgCtnt", &tagMsgContact::msgCtnt},
    {"MSISDN", &tagMsgContact::MSISDN},
    {"msgNum", &tagMsgContact::msgNum},
    {"unReadMsgNum", &tagMsgContact::unReadMsgNum},
    {"maxTime", &tagMsgContact::maxTime},
    {"msgType", &tagMsgContact::msgType},
};

// The order of the message-info listing's entries as the server sends them (not the record's order).
constexpr tagField<tagMessageInfo> T_MESSAGEINFO_FIELDS[] = {
    {"messageID", &tagMessageInfo::messageID},
    {"senderMSISDN", &tagMessageInfo::senderMSISDN},
    {"receiverMSISDN", &tagMessageInfo::receiverMSISDN},
    {"messageTitle", &tagMessageInfo::messageTitle},
    {"messageContent", &tagMessageInfo::messageContent},
    {"messageSize", &tagMessageInfo::messageSize},
    {"messageBodyURL", &tagMessageInfo::messageBodyURL},
    {"messageType", &tagMessageInfo::messageType},
    {"readFlag", &tagMessageInfo::readFlag},
    {"sendTime", &tagMessageInfo::sendTime},
    {"logType", &tagMessageInfo::logType},
    {"oprType", &tagMessageInfo::oprType},
    {"msgorigin", &tagMessageInfo::msgorigin},
    {"filterType", &tagMessageInfo::filterType},
    {"cmnt", &tagMessageInfo::cmnt},
    {"sendstate", &tagMessageInfo::sendstate},
    {"filterID", &tagMessageInfo::filterID},
};

constexpr tagField<tagMsgDiskInfo> T_DISKINFO_FIELDS[] = {
    {"cSize", &tagMsgDiskInfo::cSize},
    {"oSize", &tagMsgDiskInfo::oSize},
    {"sz", &tagMsgDiskInfo::sz},
};

// Order-free: one walk over the main element's children; the first child of each listed name fills its
// field, a name without a child empties it.
template <class Record, size_t N>
void ReadAnyOrder(CMarkup& xml, Record& record, const tagField<Record> (&fields)[N])
{
    std::array<bool, N> seen{};
    xml.ResetChildPos();
    while (xml.FindChildElem()) {
        const std::string name = xml.GetChildTagName();
        for (size_t i = 0; i < N; ++i) {
            if (!seen[i] && name == fields[i].name) {
                record.*(fields[i].field) = xml.GetChildData();
                seen[i] = true;
                break;
            }
        }
    }
    for (size_t i = 0; i < N; ++i) {
        if (!seen[i])
            (record.*(fields[i].field)).clear();
    }
    xml.ResetChildPos();
}

// Forward lookup: each search goes on behind the child found last; a field whose child is not found
// keeps its value.
template <class Record, size_t N>
void ReadForward(CMarkup& xml, Record& record, const tagField<Record> (&fields)[N])
{
    for (const tagField<Record>& field : fields) {
        if (xml.FindChildElem(field.name))
            record.*(field.field) = xml.GetChildData();
    }
    xml.ResetChildPos();
}

// The Base64 forms of a text field are decoded in place; a field stays as received when no buffer
// could be had.
void DecodeWhenMarked(const std::string& type, std::string& text)
{
    if (type != "4")
        return;
    std::string decoded;
    if (DecodeBase64Text(text, decoded))
        text = std::move(decoded);
}

} // namespace

bool DecodeBase64Text(const std::string& text, std::string& out)
{
    char* buffer = nullptr;
    if (!CBase64::AllocDecodeBuffer(text.c_str(), &buffer) || !buffer)
        return false;
    CBase64::Decode(text.c_str(), buffer); // the zeroed buffer stays empty for a refused text
    out = Utf8ToAnsi(std::string(buffer));
    CBase64::FreeDecodeBuffer(buffer);
    return true;
}

void ParseUniMsg(CMarkup& xml, tagUniMsg& msg)
{
    ReadAnyOrder(xml, msg, T_UNIMSG_FIELDS);
    DecodeWhenMarked(msg.ttlType, msg.ttl);
    // The reply's own txt is not kept: the text of a message is its title.
    msg.txt = msg.ttl;

    if (xml.FindChildElem("ctnLst")) {
        xml.IntoElem();
        while (xml.FindChildElem("msgCtn")) {
            xml.IntoElem();
            tagMsgCtn part;
            ReadAnyOrder(xml, part, T_MSGCTN_FIELDS);
            xml.OutOfElem();
            msg.ctnLst.push_back(std::move(part));
        }
        xml.OutOfElem();
    }
    xml.ResetChildPos();
}

void ParseMsgRcvRpt(CMarkup& xml, tagMsgRcvRpt& rpt)
{
    ReadAnyOrder(xml, rpt, T_RCVRPT_FIELDS);
}

void ParseMsgContact(CMarkup& xml, tagMsgContact& contact)
{
    ReadAnyOrder(xml, contact, T_CONTACT_FIELDS);
    DecodeWhenMarked(contact.msgCtntType, contact.msgCtnt);
}

void ParseMessageInfo(CMarkup& xml, tagMessageInfo& info)
{
    ReadForward(xml, info, T_MESSAGEINFO_FIELDS);
}

void ParseMsgDiskInfo(CMarkup& xml, tagMsgDiskInfo& disk)
{
    ReadForward(xml, disk, T_DISKINFO_FIELDS);
}
