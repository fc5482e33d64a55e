// CIContent: the file interface "/devapp/IContent" of the cloud disk, a server class of the request
// frame (ServerFrame.h). Every reply that carries file entries is read through ParseContentInfo: the
// folder listings of CICatalog, the file information and version replies, the file lists and the share
// listings.
#pragma once

#include "inc/server/src/ContentInfo.h"

class CMarkup;

class CIContent
{
public:
    CIContent() = delete;

    // Reads the children of the current element (a "contentInfo" the caller has entered) into info.
    // Children may come in any order, except that commentCount is only seen behind a present
    // contentTAGList; the first of equally named children wins; an absent element empties its field;
    // tags are appended. The position stays on the same element. Never fails.
    static void ParseContentInfo(CMarkup& xml, tagContentInfo& info);
};
