// The file record of the cloud-disk API: one "contentInfo" element of a reply, as the folder listings,
// the file information and version replies, the file lists and the share listings carry it. Its reader
// is CIContent::ParseContentInfo (ContentInfo.cpp); the public listing reads it with ParseOpenContentInfo.
//
// Every field is the text of the child element of the same name as received (after the reply's
// conversion to the system code page); sizes, counts, flags and times stay texts. Only moved is a
// number. A value record: lists hold it by value.
#pragma once

#include <string>
#include <vector>

class CMarkup;

struct tagContentInfo
{
    std::string contentID;
    std::string contentName;
    std::string parentCatalogId;
    std::string contentSize;
    std::string contentDesc;
    std::string contentType;
    std::string isShared;
    std::string thumbnailURL;
    std::string updateTime;
    std::string contentOrigin;
    std::string safestate;
    std::string bigthumbnailURL;
    std::string presentURL;
    std::vector<std::string> contentTAGList; // one text per "item"
    std::string commentCount;
    std::string phyFileID;
    std::string uploadTime;
    std::string shareDoneeCount;
    std::string isFocusContent;
    std::string ETagOprType;
    std::string contentSuffix;
    std::string transferstate;
    std::string realContentID;
    std::string shareFlag;
    std::string readFlag;
    std::string ownerUserId;
    std::string ownerMSISDN;
    std::string isCancel;
    std::string openType;
    std::string storagePlatformId;
    std::string auditResult;
    std::string channel;
    std::string geoLocFlag;
    std::string fileEtag;
    std::string digest;
    std::string tombstoned;
    std::string fileVersion;
    std::string proxyID;
    int moved = 0;
    std::string presentLURL;
    std::string presentHURL;
    std::string version;
    std::string midthumbnailURL;
    std::string owner;
    std::string modifier;
    std::string shareType;
};

// A file entry of the public listing, through the same field table as CIContent::ParseContentInfo: the
// text fields from contentID to channel (the tag list left out) by forward lookup in record order. Each
// search goes on behind the child found last, so a child standing before one found earlier is not seen;
// a field whose child is not found keeps its value. The main position is the entry.
void ParseOpenContentInfo(CMarkup& xml, tagContentInfo& info);
