// CMmsReply: the layout of a getUniMsgByID reply. The reply is an XML document, the message, followed
// by the Base64 blocks of its MMS parts, each behind lines of its own such as MIME part headers
// ("Content-ID: <part1@host>"). Those lines may hold "<" and must never reach the XML kit, so the
// reader (CIMsg::ParseGetUniMsgByIDRet) parses only the XML part and the attachment saver
// (CIMsg::parseMsgAttachMent) searches for the blocks only behind it.
#pragma once

#include <string>

class CMmsReply
{
public:
    CMmsReply() = delete;

    // The length of the XML part of text: up to and including the ">" that closes its root element.
    // Comments, CDATA sections, processing instructions and quoted attribute values are stepped over,
    // so a "</result>" inside them does not end the document early. The whole text when no root element
    // closes in it.
    static size_t XmlLength(const std::string& text);
};
