// The fillers that turn the SDK's result records into the page's value objects, and the text rules
// they share. The SDK's texts are UTF-8; the page sees UTF-16 strings. Every object is made by
// activation from its class id, as the page's own objects are; one that cannot be made is logged and
// left out (a list gets no element for it, a property stays unset), never used as a null object.
//
// Used by the result handlers (ResultDelivery.cpp) on the page's thread.
#pragma once

#include "platform/com/AutoTypes.h"
#include "platform/com/Guid.h"

#include <string>
#include <vector>

struct IDispatch;
struct tagGetWholeCatalogRet;
struct tagCatalogInfo;
struct tagContentInfo;
struct tagUniMsg;
struct tagMsgCtn;

namespace mossel {

// A text field as a new string; an empty field gives an empty string, not a null one.
BSTR TextToBStr(const std::string& text);
// A decimal text as a number by atol's rule (leading blanks, an optional sign, the digits up to the
// first other character; 0 without digits); a value beyond 32 bits saturates.
LONG TextToLong(const std::string& text);
// VARIANT_TRUE only for exactly "true".
VARIANT_BOOL TextToBool(const std::string& text);

// A new value object of the class as IDispatch (its dual interface), or null after an ERROR line.
IDispatch* CreateValueObject(const CLSID& clsid, const IID& iid);

// A list for the page: VT_ARRAY | VT_VARIANT over the given elements (taken over; an empty vector
// gives an array of zero elements). VT_EMPTY only when no array could be had.
VARIANT ListOf(std::vector<VARIANT>&& elements);
VARIANT TextList(const std::vector<std::string>& texts);
VARIANT ObjectElement(IDispatch* object); // takes the reference
VARIANT NumberElement(LONG number);

// The fillers: a new, filled object (one reference for the caller), or null when it could not be made.
IDispatch* MakeCatalogNode(const tagGetWholeCatalogRet& node);
IDispatch* MakeCatalogInfo(const tagCatalogInfo& info);
IDispatch* MakeFileInfo(const tagContentInfo& info);
IDispatch* MakeUniMsg(const tagUniMsg& msg);
IDispatch* MakeMsgCtn(const tagMsgCtn& part);

// The list properties of the result records, built item by item in the record's order.
VARIANT CatalogInfoList(const std::vector<tagCatalogInfo>& infos);
VARIANT FileInfoList(const std::vector<tagContentInfo>& infos);
VARIANT UniMsgList(const std::vector<tagUniMsg>& msgs);

} // namespace mossel
