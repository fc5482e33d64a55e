// The readers of the file record: CIContent::ParseContentInfo, and ParseOpenContentInfo for the public
// listing, both through the record's one field table.
//
// What ParseContentInfo yields is that of looking every field up from the first child (the server may
// order the children as it likes, the first of equally named ones counts, an absent one empties its
// field), with the one exception this record has always been read with: commentCount is searched right
// behind the first contentTAGList, so a commentCount placed before a present tag list is not seen. It
// gets there in one walk over the children instead of one search per field, as change feeds bring
// thousands of entries (bench/server/bench_change_feed.cpp). No trace of its own: it runs once per
// entry, inside a traced parse operation.
#include "inc/server/src/IContent.h"

#include "inc/server/src/FieldTable.h"
#include "inc/server/src/ServerFrame.h"
#include "platform/markup/Markup.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using TextField = std::string tagContentInfo::*;

struct tagTextField
{
    const char* name;
    TextField field;
};

// The file record's text fields by the child elements they are read from, in record order (the tag list
// and moved are read on their own).
constexpr tagTextField T_TEXT_FIELDS[] = {
    {"contentID", &tagContentInfo::contentID},
    {"contentName", &tagContentInfo::contentName},
    {"parentCatalogId", &tagContentInfo::parentCatalogId},
    {"contentSize", &tagContentInfo::contentSize},
    {"contentDesc", &tagContentInfo::contentDesc},
    {"contentType", &tagContentInfo::contentType},
    {"isShared", &tagContentInfo::isShared},
    {"thumbnailURL", &tagContentInfo::thumbnailURL},
    {"updateTime", &tagContentInfo::updateTime},
    {"contentOrigin", &tagContentInfo::contentOrigin},
    {"safestate", &tagContentInfo::safestate},
    {"bigthumbnailURL", &tagContentInfo::bigthumbnailURL},
    {"presentURL", &tagContentInfo::presentURL},
    {"commentCount", &tagContentInfo::commentCount},
    {"phyFileID", &tagContentInfo::phyFileID},
    {"uploadTime", &tagContentInfo::uploadTime},
    {"shareDoneeCount", &tagContentInfo::shareDoneeCount},
    {"isFocusContent", &tagContentInfo::isFocusContent},
    {"ETagOprType", &tagContentInfo::ETagOprType},
    {"contentSuffix", &tagContentInfo::contentSuffix},
    {"transferstate", &tagContentInfo::transferstate},
    {"realContentID", &tagContentInfo::realContentID},
    {"shareFlag", &tagContentInfo::shareFlag},
    {"readFlag", &tagContentInfo::readFlag},
    {"ownerUserId", &tagContentInfo::ownerUserId},
    {"ownerMSISDN", &tagContentInfo::ownerMSISDN},
    {"isCancel", &tagContentInfo::isCancel},
    {"openType", &tagContentInfo::openType},
    {"storagePlatformId", &tagContentInfo::storagePlatformId},
    {"auditResult", &tagContentInfo::auditResult},
    {"channel", &tagContentInfo::channel},
    {"geoLocFlag", &tagContentInfo::geoLocFlag},
    {"fileEtag", &tagContentInfo::fileEtag},
    {"digest", &tagContentInfo::digest},
    {"tombstoned", &tagContentInfo::tombstoned},
    {"fileVersion", &tagContentInfo::fileVersion},
    {"proxyID", &tagContentInfo::proxyID},
    {"presentLURL", &tagContentInfo::presentLURL},
    {"presentHURL", &tagContentInfo::presentHURL},
    {"version", &tagContentInfo::version},
    {"midthumbnailURL", &tagContentInfo::midthumbnailURL},
    {"owner", &tagContentInfo::owner},
    {"modifier", &tagContentInfo::modifier},
    {"shareType", &tagContentInfo::shareType},
};

constexpr size_t kTextFields = std::size(T_TEXT_FIELDS);

// commentCount is searched behind the tag list (ParseContentInfo); the public listing reads the fields
// up to channel.
constexpr size_t kCommentCount = FieldSlot(T_TEXT_FIELDS, "commentCount");
constexpr size_t kLastOpenListingField = FieldSlot(T_TEXT_FIELDS, "channel");

// Element name -> position in T_TEXT_FIELDS (commentCount has its own rule).
const std::unordered_map<std::string, size_t>& TextFieldIndex()
{
    static const std::unordered_map<std::string, size_t> index = [] {
        std::unordered_map<std::string, size_t> names = FieldSlots(T_TEXT_FIELDS);
        names.erase(T_TEXT_FIELDS[kCommentCount].name);
        return names;
    }();
    return index;
}

// Appends the item texts of the contentTAGList that is the child position; it stays the child position.
void ReadTags(CMarkup& xml, tagContentInfo& info)
{
    xml.IntoElem();
    while (xml.FindChildElem("item"))
        info.contentTAGList.push_back(xml.GetChildData());
    xml.OutOfElem();
}

} // namespace

void CIContent::ParseContentInfo(CMarkup& xml, tagContentInfo& info)
{
    const auto& index = TextFieldIndex();
    bool seen[kTextFields] = {};
    for (const tagTextField& f : T_TEXT_FIELDS)
        (info.*f.field).clear();
    bool tagsSeen = false;
    bool movedSeen = false;
    std::optional<std::string> commentAnywhere;  // the first commentCount
    std::optional<std::string> commentAfterTags; // the first behind the first contentTAGList
    std::string moved;

    xml.ResetChildPos();
    while (xml.FindChildElem()) {
        const std::string name = xml.GetChildTagName();
        if (const auto at = index.find(name); at != index.end()) {
            if (!seen[at->second]) {
                seen[at->second] = true;
                info.*T_TEXT_FIELDS[at->second].field = xml.GetChildData();
            }
        } else if (name == "contentTAGList") {
            if (!tagsSeen)
                ReadTags(xml, info);
            tagsSeen = true;
        } else if (name == "commentCount") {
            if (!commentAnywhere)
                commentAnywhere = xml.GetChildData();
            if (tagsSeen && !commentAfterTags)
                commentAfterTags = xml.GetChildData();
        } else if (name == "moved" && !movedSeen) {
            movedSeen = true;
            moved = xml.GetChildData();
        }
    }
    xml.ResetChildPos();
    info.commentCount = (tagsSeen ? commentAfterTags : commentAnywhere).value_or(std::string());
    info.moved = CServerFrame::Atoi(moved);
}

void ParseOpenContentInfo(CMarkup& xml, tagContentInfo& info)
{
    for (size_t i = 0; i <= kLastOpenListingField; ++i) {
        if (xml.FindChildElem(T_TEXT_FIELDS[i].name))
            info.*T_TEXT_FIELDS[i].field = xml.GetChildData();
    }
}
