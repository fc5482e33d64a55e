// The entries of the message interfaces' XML replies, written in the order the client's readers look
// for them, and the Base64 blocks that follow a fetched message's XML for its inline parts.
//
// A part travels inline (a block behind "</result>", an empty url in its entry) unless it was stored
// to be served by address or its content is large; then its entry's url is the part's address
// (GET <base>/mms/part/<phyFileID>, answered with the content as Base64 text). Listings give every
// part by address.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace localcloud {

struct CMsgContactRow;
struct CMsgPartRow;
struct CMsgRow;

// Base64 text of a part larger than this is served by address, never inline.
inline constexpr size_t kInlinePartBase64 = 64 * 1024;

// True when the part goes inline in a fetched message's reply.
bool IsInlinePart(const CMsgPartRow& part);
// Appends <uniMsg> for row to parent. partBase is "<server>/mms/part/"; inlineParts false lists every
// part by its address.
pugi::xml_node AddUniMsg(pugi::xml_node parent, const CMsgRow& row, const std::string& partBase,
                         bool inlineParts);
// The blocks of the inline parts in list order, to be appended behind the reply's XML: each behind
// its MIME part headers ("Content-ID: <phyFileID@localcloud>", as real servers write them, with a "<"
// that no client may hand to its XML parser) and an empty line.
std::string PartBlocks(const CMsgRow& row);
// Appends <messageInfo> (an entry of the message-info listing) for row.
pugi::xml_node AddMessageInfo(pugi::xml_node parent, const CMsgRow& row);
// Appends <msgContact> for one correspondent.
pugi::xml_node AddMsgContact(pugi::xml_node parent, const CMsgContactRow& contact);

} // namespace localcloud
