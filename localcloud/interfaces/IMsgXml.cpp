// Writers of the message interfaces' reply entries (see IMsgXml.h).
#include "localcloud/interfaces/IMsgXml.h"

#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/store/Messages.h"

namespace localcloud {

namespace {

// Accepts bytes 0x20 to 0x7E only, so a tab or line break also makes a text count as not plain,
// while an empty text passes as plain.
bool IsPlainText(const std::string& text)
{
    for (const char c : text) {
        // Bytes of a multi-byte UTF-8 character fail either way: where char is signed they are
        // negative and below 0x20, where it is unsigned they are above 0x7E.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// A message text as it travels: plain when it is printable ASCII, otherwise the Base64 of its UTF-8
// with the type "4", so that any text survives the XML.
void AddTextField(pugi::xml_node parent, const char* name, const char* typeName, const std::string& text)
{
    // On this path no type element is written, so its absence is what marks the text as plain.
    if (IsPlainText(text)) {
        AddText(parent, name, text);
        return;
    }
    AddText(parent, name, CAuth::Base64Encode(text));
    AddText(parent, typeName, "4");
}

} // namespace

bool IsInlinePart(const CMsgPartRow& part)
{
    // The limit applies to the Base64 text, not the raw bytes, and is inclusive: 49152 raw bytes
    // encode without line breaks to 65536 characters and still go inline, while one byte more
    // gives 65540 and goes by address.
    return !part.byUrl && part.content.size() <= kInlinePartBase64;
}

pugi::xml_node AddUniMsg(pugi::xml_node parent, const CMsgRow& row, const std::string& partBase,
                         bool inlineParts)
{
    pugi::xml_node msg = parent.append_child("uniMsg");
    // The order of the store's field list becomes the order of the elements in the reply.
    for (const std::string& name : CMessages::FieldNames()) {
        if (name == "ttl")
            AddTextField(msg, "ttl", "ttlType", row.Get(name));
        else if (name == "txt")
            AddText(msg, "txt",
                    IsPlainText(row.Get(name)) ? row.Get(name) : CAuth::Base64Encode(row.Get(name)));
        else
            AddText(msg, name.c_str(), row.Get(name));
    }
    pugi::xml_node list = msg.append_child("ctnLst");
    for (const CMsgPartRow& part : row.parts) {
        pugi::xml_node entry = list.append_child("msgCtn");
        AddText(entry, "sn", part.sn);
        AddText(entry, "name", part.name);
        AddText(entry, "size", part.size);
        AddText(entry, "type", part.type);
        // An empty url tells the reader to look for a block, so this choice must rest on the same
        // IsInlinePart test as PartBlocks, and a reply built with inlineParts true needs those
        // blocks behind its XML.
        AddText(entry, "url", inlineParts && IsInlinePart(part) ? std::string() : partBase + part.phyFileId);
        AddText(entry, "cid", part.cid);
        AddText(entry, "phyFileID", part.phyFileId);
    }
    return msg;
}

std::string PartBlocks(const CMsgRow& row)
{
    // The leading line break sets the first block off from the XML; it is returned even when no
    // part is inline.
    std::string blocks = "\r\n";
    for (const CMsgPartRow& part : row.parts) {
        if (IsInlinePart(part))
            blocks += "Content-ID: <" + part.phyFileId +
                      "@localcloud>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + part.content + "\r\n";
    }
    return blocks;
}

pugi::xml_node AddMessageInfo(pugi::xml_node parent, const CMsgRow& row)
{
    pugi::xml_node info = parent.append_child("messageInfo");
    AddText(info, "messageID", row.Get("msgID"));
    AddText(info, "senderMSISDN", row.Get("snd"));
    AddText(info, "receiverMSISDN", row.Get("rcv"));
    // Title and text are passed on as stored here, without the Base64 step of AddUniMsg.
    AddText(info, "messageTitle", row.Get("ttl"));
    AddText(info, "messageContent", row.Get("txt"));
    AddText(info, "messageSize", row.Get("sz"));
    AddText(info, "messageBodyURL", "");
    AddText(info, "messageType", row.Get("mType"));
    AddText(info, "readFlag", row.Get("rdFlg"));
    AddText(info, "sendTime", row.Get("t"));
    AddText(info, "logType", row.Get("lType"));
    AddText(info, "oprType", "");
    AddText(info, "msgorigin", row.Get("channel"));
    AddText(info, "filterType", row.Get("flt"));
    AddText(info, "cmnt", row.Get("cmnt"));
    AddText(info, "sendstate", row.Get("state"));
    AddText(info, "filterID", "");
    return info;
}

pugi::xml_node AddMsgContact(pugi::xml_node parent, const CMsgContactRow& contact)
{
    pugi::xml_node entry = parent.append_child("msgContact");
    AddText(entry, "MSISDN", contact.peer);
    AddText(entry, "msgNum", std::to_string(contact.count));
    AddText(entry, "unReadMsgNum", std::to_string(contact.unread));
    AddText(entry, "maxTime", contact.maxTime);
    AddText(entry, "msgType", contact.mType);
    // The preview is the contact row's ttl, and msgCtntType follows it only when it had to be
    // encoded.
    AddTextField(entry, "msgCtnt", "msgCtntType", contact.ttl);
    return entry;
}

} // namespace localcloud
