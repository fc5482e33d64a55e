// Record-to-object fillers and their text rules (ValueFillers.h).
#include "ValueFillers.h"
#include "ValuePut.h"

#include "CFileLogger.h"
#include "MosselInterfaces.h"

#include "inc/server/src/CatalogInfo.h"
#include "inc/server/src/ContentInfo.h"
#include "inc/server/src/MsgInfo.h"
#include "platform/com/BStr.h"
#include "platform/com/ComApi.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>

namespace mossel {

// Turns the SDK's text records into COM objects and VARIANT lists for the page. Each filler
// creates its object, converts the record's fields one by one through the text rules and returns
// the object with one reference for the caller. Lists are built from such objects or from strings,
// and ListOf moves the finished elements into a SAFEARRAY without copying them. PutList then hands
// the list to the parent's setter and clears it, so nested objects live on only through what the
// parent kept.
BSTR TextToBStr(const std::string& text)
{
    return plat::BStrFromUtf8(text);
}

// Works in 64 bits and narrows at the end, so the limits can be compared without overflow. For
// example "  -12ab" skips the blanks, notes the sign, stops at "a" and gives -12.
LONG TextToLong(const std::string& text)
{
    size_t i = 0;
    // The cast to unsigned char is needed because isspace and isdigit are undefined for negative
    // char values, which UTF-8 bytes can be.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    // One sign at most is taken: in "+-5" the minus is not a digit, so the result is 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // The limit is one above INT32_MAX so that "-2147483648" is read in full. A value that
        // passes is at most 2147483648, so the next step reaches at most 21474836489 and cannot
        // overflow 64 bits.
        if (value > static_cast<long long>(INT32_MAX) + 1)
            break; // saturated below; further digits change nothing
    }
    if (negative)
        value = -value;
    // Checked after the sign is applied: 2147483648 is too large and becomes 2147483647, while
    // -2147483648 fits and is returned as it is.
    if (value > INT32_MAX || value < INT32_MIN) {
        // A file of 2 GB or more does not fit the interface's 32-bit size: the page sees the largest.
        static std::atomic<bool> logged{false};
        // The exchange lets only the first such value write a line, even with several threads;
        // later ones saturate silently.
        if (!logged.exchange(true))
            MOSSEL_LOG_INFO("A number beyond 32 bits was given as the largest that fits: %s", text.c_str());
        return value > 0 ? INT32_MAX : INT32_MIN;
    }
    return static_cast<LONG>(value);
}

VARIANT_BOOL TextToBool(const std::string& text)
{
    // The comparison is exact, so "True", "1" and an empty text all give VARIANT_FALSE.
    return text == "true" ? VARIANT_TRUE : VARIANT_FALSE;
}

IDispatch* CreateValueObject(const CLSID& clsid, const IID& iid)
{
    void* object = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, &object);
    // The second test covers a call that succeeds but gives no object, so callers need to test
    // only for null.
    if (FAILED(hr) || !object) {
        MOSSEL_LOG_ERROR("Cannot create a value object: 0x%08X", static_cast<unsigned>(hr));
        return nullptr;
    }
    // The cast from void* holds only because the requested interface derives from IDispatch.
    // CreateValue casts the same pointer back to that interface, so the iid must match its
    // template type.
    return static_cast<IDispatch*>(object);
}

// Owns the elements from the call on, whatever happens: they end up in the array or are cleared
// here. The caller must not clear them afterwards.
VARIANT ListOf(std::vector<VARIANT>&& elements)
{
    VARIANT list;
    VariantInit(&list);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    if (!array) {
        // The caller has given the elements up, so their strings and object references would leak
        // if they were not cleared here.
        for (VARIANT& element : elements)
            VariantClear(&element);
        return list;
    }
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // The array takes the elements over as they are (no copy, no extra reference).
    if (!elements.empty())
        std::memcpy(data, elements.data(), elements.size() * sizeof(VARIANT));
    // Accessing the array locked it, and a locked SAFEARRAY cannot be destroyed, so a later
    // VariantClear of the list depends on this call.
    SafeArrayUnaccessData(array);
    // Drops only the plain structs. A VariantClear on them would free strings and objects that the
    // array now owns.
    elements.clear();
    list.vt = VT_ARRAY | VT_VARIANT;
    list.parray = array;
    return list;
}

// Gives one element per text in the same order, empty texts included, so positions match the
// record's list. The new strings pass to the array through ListOf.
VARIANT TextList(const std::vector<std::string>& texts)
{
    std::vector<VARIANT> elements(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        VariantInit(&elements[i]);
        elements[i].vt = VT_BSTR;
        elements[i].bstrVal = TextToBStr(texts[i]);
    }
    return ListOf(std::move(elements));
}

// There is no AddRef: the element carries the reference the caller held, and clearing the element
// releases it. An extra reference would keep the object alive for good.
VARIANT ObjectElement(IDispatch* object)
{
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_DISPATCH;
    element.pdispVal = object;
    return element;
}

VARIANT NumberElement(LONG number)
{
    VARIANT element;
    VariantInit(&element);
    // VT_I4 is the 32-bit signed type and matches LONG; such an element owns nothing that needs
    // freeing.
    element.vt = VT_I4;
    element.lVal = number;
    return element;
}

// Depth first: a child's subtree is complete before its next sibling is started. The tree's depth is
// bounded by the SDK's reader.
IDispatch* MakeCatalogNode(const tagGetWholeCatalogRet& node)
{
    IXCatalogNode* object = CreateValue<IXCatalogNode>(CLSID_XCatalogNode);
    if (!object)
        return nullptr;
    PutText(object, &IXCatalogNode::put_catalogID, node.catalogID);
    PutText(object, &IXCatalogNode::put_catalogName, node.catalogName);
    // Recurses through ObjectList. A leaf gets an array of zero elements, and a child that cannot
    // be made is left out together with its whole subtree.
    PutList(object, &IXCatalogNode::put_childNodeList, ObjectList(node.childNodeList, MakeCatalogNode));
    return object;
}

IDispatch* MakeCatalogInfo(const tagCatalogInfo& info)
{
    using I = IXCatalogInfo;
    I* object = CreateValue<I>(CLSID_XCatalogInfo);
    if (!object)
        return nullptr;
    PutText(object, &I::put_catalogID, info.catalogID);
    PutText(object, &I::put_catalogName, info.catalogName);
    PutNumber(object, &I::put_catalogType, info.catalogType);
    PutText(object, &I::put_createTime, info.createTime);
    PutText(object, &I::put_updateTime, info.updateTime);
    // Put directly because the property is a VARIANT_BOOL, which neither PutText nor PutNumber
    // handles.
    object->put_isShared(TextToBool(info.isShared));
    PutNumber(object, &I::put_catalogLevel, info.catalogLevel);
    PutNumber(object, &I::put_shareDoneeCount, info.shareDoneeCount);
    PutNumber(object, &I::put_ETagOprType, info.ETagOprType);
    PutNumber(object, &I::put_openType, info.openType);
    PutText(object, &I::put_parentCatalogID, info.parentCatalogID);
    return object;
}

// updateShareTime, geoLocFlag and digest stay unset.
IDispatch* MakeFileInfo(const tagContentInfo& info)
{
    using I = IXFileInfo;
    I* object = CreateValue<I>(CLSID_XFileInfo);
    if (!object)
        return nullptr;
    PutText(object, &I::put_contentID, info.contentID);
    PutText(object, &I::put_contentName, info.contentName);
    PutText(object, &I::put_contentSuffix, info.contentSuffix);
    // Saturates in TextToLong: a size of "3000000000" reaches the page as 2147483647.
    PutNumber(object, &I::put_contentSize, info.contentSize);
    PutText(object, &I::put_contentDesc, info.contentDesc);
    object->put_isShared(TextToBool(info.isShared));
    PutNumber(object, &I::put_contentType, info.contentType);
    PutNumber(object, &I::put_contentOrigin, info.contentOrigin);
    PutText(object, &I::put_updateTime, info.updateTime);
    PutNumber(object, &I::put_commentCount, info.commentCount);
    PutText(object, &I::put_thumbnailURL, info.thumbnailURL);
    PutText(object, &I::put_bigthumbnailURL, info.bigthumbnailURL);
    PutText(object, &I::put_presentURL, info.presentURL);
    // The tags are plain strings, so the list holds VT_BSTR elements, not objects as the other
    // lists here do.
    PutList(object, &I::put_contentTAGList, TextList(info.contentTAGList));
    PutNumber(object, &I::put_shareDoneeCount, info.shareDoneeCount);
    PutNumber(object, &I::put_safestate, info.safestate);
    PutNumber(object, &I::put_transferstate, info.transferstate);
    // Goes by the number rule, unlike isShared: "1" gives 1, and a text without leading digits
    // gives 0.
    PutNumber(object, &I::put_isFocusContent, info.isFocusContent);
    PutText(object, &I::put_uploadTime, info.uploadTime);
    PutNumber(object, &I::put_ETagOprType, info.ETagOprType);
    PutNumber(object, &I::put_openType, info.openType);
    PutNumber(object, &I::put_auditResult, info.auditResult);
    PutText(object, &I::put_parentCatalogID, info.parentCatalogId);
    PutText(object, &I::put_channel, info.channel);
    return object;
}

IDispatch* MakeMsgCtn(const tagMsgCtn& part)
{
    using I = IXMsgCtn;
    I* object = CreateValue<I>(CLSID_XMsgCtn);
    if (!object)
        return nullptr;
    PutNumber(object, &I::put_sn, part.sn);
    PutText(object, &I::put_name, part.name);
    PutNumber(object, &I::put_size, part.size);
    PutNumber(object, &I::put_type, part.type);
    PutText(object, &I::put_url, part.url);
    PutText(object, &I::put_cid, part.cid);
    PutNumber(object, &I::put_ctn, part.ctn);
    PutText(object, &I::put_localPath, part.localPath);
    return object;
}

IDispatch* MakeUniMsg(const tagUniMsg& msg)
{
    using I = IXUniMsg;
    I* object = CreateValue<I>(CLSID_XUniMsg);
    if (!object)
        return nullptr;
    PutText(object, &I::put_msgID, msg.msgID);
    PutText(object, &I::put_oID, msg.oID);
    PutText(object, &I::put_usr, msg.usr);
    PutText(object, &I::put_rcv, msg.rcv);
    PutText(object, &I::put_snd, msg.snd);
    PutText(object, &I::put_ttl, msg.ttl);
    PutNumber(object, &I::put_mType, msg.mType);
    PutNumber(object, &I::put_drct, msg.drct);
    PutNumber(object, &I::put_lType, msg.lType);
    PutText(object, &I::put_t, msg.t);
    PutNumber(object, &I::put_sz, msg.sz);
    PutNumber(object, &I::put_osz, msg.osz);
    PutNumber(object, &I::put_flt, msg.flt);
    PutText(object, &I::put_cc, msg.cc);
    PutText(object, &I::put_bcc, msg.bcc);
    PutText(object, &I::put_ctlg, msg.ctlg);
    PutText(object, &I::put_txt, msg.txt);
    PutNumber(object, &I::put_txtType, msg.txtType);
    PutText(object, &I::put_mCls, msg.mCls);
    PutText(object, &I::put_mdType, msg.mdType);
    PutText(object, &I::put_pID, msg.pID);
    PutNumber(object, &I::put_impt, msg.impt);
    PutNumber(object, &I::put_dFlg, msg.dFlg);
    PutNumber(object, &I::put_rdFlg, msg.rdFlg);
    PutNumber(object, &I::put_rpFlg, msg.rpFlg);
    PutNumber(object, &I::put_state, msg.state);
    PutNumber(object, &I::put_fwdFlg, msg.fwdFlg);
    PutText(object, &I::put_cmnt, msg.cmnt);
    PutNumber(object, &I::put_cNum, msg.cNum);
    PutText(object, &I::put_attachInfo, msg.attachInfo);
    // The message's parts become objects of their own, in the record's order; a message without
    // parts gets an empty array.
    PutList(object, &I::put_ctnLst, ObjectList(msg.ctnLst, MakeMsgCtn));
    PutNumber(object, &I::put_duration, msg.duration);
    PutText(object, &I::put_channel, msg.channel);
    return object;
}

VARIANT CatalogInfoList(const std::vector<tagCatalogInfo>& infos)
{
    // The result can be shorter than the input when an object cannot be made, so an index in it
    // need not match one in the record.
    return ObjectList(infos, MakeCatalogInfo);
}

VARIANT FileInfoList(const std::vector<tagContentInfo>& infos)
{
    return ObjectList(infos, MakeFileInfo);
}

VARIANT UniMsgList(const std::vector<tagUniMsg>& msgs)
{
    // Each message builds its own part list on the way, so this makes two levels of objects.
    return ObjectList(msgs, MakeUniMsg);
}

} // namespace mossel
