// Completion routines and result handlers (ResultDelivery.h), and the proxy's dispatch of its messages.
#include "ResultDelivery.h"

#include "CalendarArchive.h"
#include "CFileLogger.h"
#include "MessageExport.h"
#include "MosselInterfaces.h"
#include "UICallProxy.h"
#include "ValueFillers.h"
#include "ValuePut.h"

#include "inc/server/src/AdressOPRecords.h"
#include "inc/server/src/DownloadRecords.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IMsgRecords.h"
#include "platform/com/BStr.h"
#include "platform/com/Variant.h"

#include <initializer_list>
#include <new>
#include <string>
#include <vector>

namespace mossel {

namespace {

// ---- the SDK's side ----

// Copies the record and posts it; a copy that cannot be made drops the result.
template <typename Record> void PostCopy(uint32_t message, int code, const Record& ret)
{
    // Declared outside the try so that it outlives the copying; its ownership then moves into
    // PostUIMessage.
    std::unique_ptr<ProxyRecord> copy;
    try {
        copy = std::make_unique<CRecordCopy<Record>>(ret);
    } catch (const std::bad_alloc&) {
        // Ends the bad_alloc here instead of letting it unwind into the SDK thread that called the
        // routine; nothing has been posted at this point.
        return;
    }
    PostUIMessage(message, code, std::move(copy));
}

// Gives a handler a typed view of the posted record. The result is null when the message carried
// no record or one of another type, so the handlers test ret before reading it. The pointer is
// borrowed: it stays valid only while the unique_ptr in ProcessWindowMessage holds the record.
template <typename Record> const Record* RecordOf(const std::unique_ptr<ProxyRecord>& record)
{
    const auto* copy = dynamic_cast<const CRecordCopy<Record>*>(record.get());
    return copy ? &copy->value : nullptr;
}

// ---- the page's side ----

// The page's callback in a service's on<Method> property (one reference), or null.
template <typename I> IDispatch* CallbackOf(I* service, HRESULT (I::*get)(IDispatch**))
{
    IDispatch* callback = nullptr;
    // The getter's HRESULT is not looked at. The pointer starts as null, so a getter that fails
    // without storing anything counts as no callback.
    if (service)
        (service->*get)(&callback);
    return callback;
}

VARIANT Code(int32_t code)
{
    return NumberElement(code);
}

// The VARIANT owns the new BSTR. Hand it to CallPage, whose VariantClear frees it; any other use
// has to clear it itself.
VARIANT Text(const std::string& text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = TextToBStr(text);
    return value;
}

// callback(arguments...) in the script's order; takes the callback's reference and the arguments.
void CallPage(IDispatch* callback, std::initializer_list<VARIANT> scriptOrder)
{
    // The elements of an initializer_list are const, so they are copied bitwise into a vector that
    // can be cleared. This vector is the one owner of the strings and objects.
    std::vector<VARIANT> args(scriptOrder.begin(), scriptOrder.end());
    if (callback) {
        // IDispatch takes the last argument first: {code, result} becomes rgvarg[0] = result and
        // rgvarg[1] = code. These are bitwise copies that share the BSTRs and object pointers with
        // args, so they must not be cleared as well, or everything would be freed twice.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        callback->Invoke(0, GUID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        // Gives back the reference that CallbackOf obtained; the caller must not use the callback
        // after CallPage.
        callback->Release();
    }
    // Runs for a null callback too, so a caller may build its arguments without first checking
    // whether the page listens.
    for (VARIANT& arg : args)
        VariantClear(&arg);
}

// The page is told before the host restarts, and since Invoke is synchronous its callback has
// returned by then. The log entry and the restart happen even when no callback is stored.
void OnLogout(int32_t code)
{
    CallPage(CallbackOf(Services().login, &IXLogin::get_onLogout), {Code(code)});
    CFileLogger::Instance().SetSource(__FILE__, __LINE__, "CUICallProxy::onLogoutUI");
    CFileLogger::Instance().Info("Application logout!");
    if (!Standalone())
        RestartHost();
}

void OnAddUniMsg(int32_t code, const tagAddMsgRet* ret)
{
    // From here the function holds a reference to the callback, which CallPage releases at the
    // end. A new early return after the null check would leak it. The other handlers that fetch
    // their callback first follow the same rule.
    IDispatch* callback = CallbackOf(Services().message, &IXMessage::get_onAddUniMsg);
    if (!callback)
        return;
    // Built before ret is tested: without a record the page still gets its code, together with a
    // result object whose properties were not set.
    IXAddMsgRt* result = CreateValue<IXAddMsgRt>(CLSID_XAddMsgRt);
    if (result && ret) {
        PutText(result, &IXAddMsgRt::put_msgID, ret->msgID);
        if (IXAltDiskInfo* disk = CreateValue<IXAltDiskInfo>(CLSID_XAltDiskInfo)) {
            // The record carries the sizes as text, while the value object takes numbers.
            disk->put_cSize(TextToLong(ret->diskInfo.cSize));
            disk->put_oSize(TextToLong(ret->diskInfo.oSize));
            disk->put_sz(TextToLong(ret->diskInfo.sz));
            result->put_diskInfo(disk);
            // Drops the reference from CreateValue once the object has been handed to result.
            disk->Release();
        }
    }
    CallPage(callback, {Code(code), ObjectElement(result)});
}

void OnWholeCatalog(int32_t code, const tagGetWholeCatalogRet* root)
{
    IDispatch* callback = CallbackOf(Services().catalog, &IXCatalog::get_onGetWholeCatalog);
    if (!callback)
        return;
    // A missing record does not suppress the call: the page still receives the code, with
    // ObjectElement(nullptr) as the second argument.
    CallPage(callback, {Code(code), ObjectElement(root ? MakeCatalogNode(*root) : nullptr)});
}

void OnLs(int32_t code, const tagGetDiskRet* ret)
{
    IDispatch* callback = CallbackOf(Services().catalog, &IXCatalog::get_onLs);
    if (!callback)
        return;
    // The folder's own fields and its two child lists, subfolders and files, go into one object.
    // If there is no record the object is delivered unfilled, so the page has to look at the code
    // first.
    IXGetDiskResult* result = CreateValue<IXGetDiskResult>(CLSID_XGetDiskResult);
    if (result && ret) {
        PutText(result, &IXGetDiskResult::put_parentCatalogID, ret->parentCatalogID);
        result->put_nodeCount(TextToLong(ret->nodeCount));
        PutList(result, &IXGetDiskResult::put_catalogList, CatalogInfoList(ret->catalogList));
        PutList(result, &IXGetDiskResult::put_contentList, FileInfoList(ret->contentList));
    }
    CallPage(callback, {Code(code), ObjectElement(result)});
}

// One message with exactly one receipt report, whose properties stay unset, whatever the server sent.
void OnGetUniMsgByID(int32_t code, const tagGetUniMsgByIDRet* ret)
{
    IDispatch* callback = CallbackOf(Services().message, &IXMessage::get_onGetUniMsgByID);
    if (!callback)
        return;
    IXUniMsgDtlWithAtt* result = CreateValue<IXUniMsgDtlWithAtt>(CLSID_XUniMsgDtlWithAtt);
    // The detail is created only when the outer object exists. A non-null detail therefore implies
    // a non-null result, and that is why result is used below without another check.
    IXUniMsgDtl* detail = result ? CreateValue<IXUniMsgDtl>(CLSID_XUniMsgDtl) : nullptr;
    if (detail) {
        // Without a record, or when MakeUniMsg yields nothing, uniMsg stays unset, but the receipt
        // list and the detail are still delivered.
        if (IDispatch* msg = ret ? MakeUniMsg(ret->uniMsg) : nullptr) {
            detail->put_uniMsg(msg);
            msg->Release();
        }
        std::vector<VARIANT> reports;
        if (IDispatch* report = CreateValueObject(CLSID_XMsgRcvRpt, IXMsgRcvRpt::kIid))
            reports.push_back(ObjectElement(report));
        // If the report object could not be created, the list is put with no elements rather than
        // left out.
        PutList(detail, &IXUniMsgDtl::put_rcvRpt, ListOf(std::move(reports)));
        result->put_uniMsgDtlWithAtt(detail);
        // Release comes after the detail has been stored in result; this function's own reference
        // is no longer needed.
        detail->Release();
    }
    CallPage(callback, {Code(code), ObjectElement(result)});
}

void OnGetUniMsg(int32_t code, const tagGetUniMsgRet* ret)
{
    IDispatch* callback = CallbackOf(Services().message, &IXMessage::get_onGetUniMsg);
    if (!callback)
        return;
    IXUniMsgSet* result = CreateValue<IXUniMsgSet>(CLSID_XUniMsgSet);
    if (result && ret) {
        // Both totals arrive as text and are converted; they are the server's figures and are not
        // computed from the lists put below.
        result->put_count(TextToLong(ret->count));
        result->put_unrdMsgSum(TextToLong(ret->unrdMsgSum));
        PutList(result, &IXUniMsgSet::put_ctlgList, CatalogInfoList(ret->ctlgList));
        PutList(result, &IXUniMsgSet::put_msgLst, UniMsgList(ret->msgLst));
    }
    CallPage(callback, {Code(code), ObjectElement(result)});
}

// The list comes first and the code second; an empty list is the number 0.
void OnGetMsgContacts(int32_t code, const tagGetMsgContactsRet* ret)
{
    IDispatch* callback = CallbackOf(Services().message, &IXMessage::get_onGetMsgContacts);
    if (!callback)
        return;
    // Stays empty both for a missing record and for a record without contacts, so the page sees
    // the same 0 in the two cases and can tell them apart by the code alone.
    std::vector<VARIANT> contacts;
    if (ret) {
        for (const tagMsgContact& entry : ret->array) {
            using I = IXMessageContact;
            I* contact = CreateValue<I>(CLSID_XMessageContact);
            // A contact whose object cannot be created is skipped and the rest are still
            // delivered, so the list may be shorter than the record's array.
            if (!contact)
                continue;
            PutText(contact, &I::put_MSISDN, entry.MSISDN);
            PutText(contact, &I::put_MsgNum, entry.msgNum);
            PutText(contact, &I::put_UnreadMsgNum, entry.unReadMsgNum);
            PutText(contact, &I::put_MaxTime, entry.maxTime);
            PutText(contact, &I::put_msgType, entry.msgType);
            PutText(contact, &I::put_MsgContent, entry.msgCtnt);
            contacts.push_back(ObjectElement(contact));
        }
    }
    // The emptiness test is evaluated before the move, so the vector is intact when it is checked.
    // A page must be ready for either a number or a list here.
    VARIANT list = contacts.empty() ? NumberElement(0) : ListOf(std::move(contacts));
    // Reversed against the other handlers: the script sees callback(list, code), so after the turn
    // in CallPage the code is rgvarg[0].
    CallPage(callback, {list, Code(code)});
}

// The common part of the two contact results: ver, optCode and resultCount empty, result the code the
// platform answered.
IXListContactOrTypeByUserIdRet* ContactResult(int errorCode)
{
    using I = IXListContactOrTypeByUserIdRet;
    // The caller receives the reference and passes it on through ObjectElement; null means that
    // the object could not be created.
    I* result = CreateValue<I>(CLSID_XListContactOrTypeByUserIdRet);
    if (!result)
        return nullptr;
    PutText(result, &I::put_ver, "");
    PutText(result, &I::put_optCode, "");
    PutText(result, &I::put_resultCount, "");
    // An error_code of 0 becomes the text "0". The callers pass -1 when there is no record, which
    // the page reads as "-1".
    PutText(result, &I::put_result, std::to_string(errorCode));
    return result;
}

// Converter that ObjectList applies to each group. Counts become decimal text, so a totalCount of
// 12 is "12", and etag carries the isFake value in the same way. status and updateTime have no
// source here and are put as empty text.
IDispatch* MakeDataList(const tagGroupInfo& group)
{
    using I = IXDataList;
    I* type = CreateValue<I>(CLSID_XDataList);
    if (!type)
        return nullptr;
    PutText(type, &I::put_typeId, group.groupId);
    PutText(type, &I::put_userId, group.contactUserId);
    PutText(type, &I::put_typeName, group.groupName);
    PutText(type, &I::put_typeTotal, std::to_string(group.totalCount));
    PutText(type, &I::put_status, "");
    PutText(type, &I::put_createTime, group.createTime);
    PutText(type, &I::put_etag, std::to_string(group.isFake));
    PutText(type, &I::put_updateTime, "");
    return type;
}

// Joins family, middle and given name without separators, so "Li" and "Wei" give "LiWei". Only if
// all three are empty is name used, and after that nickName; the result is empty when none of the
// five is set.
std::string FriendName(const tagItemInfo& item)
{
    std::string name = item.familyName + item.middleName + item.givenName;
    if (name.empty())
        name = item.name;
    if (name.empty())
        name = item.nickName;
    return name;
}

// The address book's reply leaves the user id, times, flags, etag and e-mail list empty; the contact
// cache fills them.
IDispatch* MakeListFriend(const tagItemInfo& item)
{
    using I = IXListFriend;
    I* person = CreateValue<I>(CLSID_XListFriend);
    if (!person)
        return nullptr;
    PutText(person, &I::put_contactId, item.contactId);
    PutText(person, &I::put_userId, item.userId);
    // friendId, friendMobile and businessFlag have no counterpart taken from the item and are put
    // as empty text, whichever source filled the record.
    PutText(person, &I::put_friendId, "");
    PutText(person, &I::put_friendName, FriendName(item));
    PutText(person, &I::put_contactTime, item.contactTime);
    std::vector<VARIANT> groups;
    for (int group : item.groups)
        groups.push_back(NumberElement(group));
    // Keeps typeIdList from being empty: a contact in groups 3 and 7 gets [3, 7], one in no group
    // gets [0].
    if (groups.empty())
        groups.push_back(NumberElement(0));
    PutList(person, &I::put_typeIdList, ListOf(std::move(groups)));
    PutText(person, &I::put_createTime, item.createTime);
    PutText(person, &I::put_friendMobile, "");
    PutList(person, &I::put_email, TextList(item.email));
    PutText(person, &I::put_blackFlag, item.blackFlag);
    PutText(person, &I::put_commonlyFlag, item.commonlyFlag);
    PutText(person, &I::put_twowayFlag, item.twowayFlag);
    PutText(person, &I::put_dataFromFlag, item.dataFromFlag);
    PutText(person, &I::put_syncMobileFlag, item.syncMobileFlag);
    PutList(person, &I::put_mobile, TextList(item.mobile));
    PutList(person, &I::put_homeMobile2, TextList(item.homeMobile));
    PutList(person, &I::put_otherMobile2, TextList(item.otherMobile));
    PutList(person, &I::put_note2, TextList(item.note));
    PutText(person, &I::put_etag, item.etag);
    PutText(person, &I::put_nameSpell, item.szNameSpell);
    PutText(person, &I::put_businessFlag, "");
    PutText(person, &I::put_updateTime, item.updateTime);
    return person;
}

// Shares the callback property and the result class with OnListContact. This one fills dataList
// with the groups, the other fills listFriend with the people; the list that is not filled stays
// unset.
void OnListContactType(int32_t code, const tagGroupGetListRet* ret)
{
    IDispatch* callback = CallbackOf(Services().contact, &IXContact::get_onListContactOrTypeByUserId);
    if (!callback)
        return;
    // Two codes reach the page: the routine's code as the first argument, and the platform's
    // error_code as text inside the result. They are independent, so both have to be kept.
    IXListContactOrTypeByUserIdRet* result = ContactResult(ret ? ret->error_code : -1);
    if (result && ret)
        PutList(result, &IXListContactOrTypeByUserIdRet::put_dataList, ObjectList(ret->groups, MakeDataList));
    CallPage(callback, {Code(code), ObjectElement(result)});
}

void OnListContact(int32_t code, const tagItemGetListRet* ret)
{
    IDispatch* callback = CallbackOf(Services().contact, &IXContact::get_onListContactOrTypeByUserId);
    if (!callback)
        return;
    IXListContactOrTypeByUserIdRet* result = ContactResult(ret ? ret->error_code : -1);
    if (result && ret)
        PutList(result, &IXListContactOrTypeByUserIdRet::put_listFriend, ObjectList(ret->items, MakeListFriend));
    // Delivered even when ContactResult returned null or the list was not filled, so the page
    // hears of each reply that reaches this handler.
    CallPage(callback, {Code(code), ObjectElement(result)});
}

void OnHttpReply(int32_t code, const std::string* body)
{
    IDispatch* callback = CallbackOf(Services().networking, &IXNetworking::get_onSendHttpRequest);
    if (!callback)
        return;
    // The second argument is a string in every case: a missing record gives an empty text, not a
    // null object.
    CallPage(callback, {Code(code), Text(body ? *body : std::string())});
}

// The calendar document out of the archive the download left (CalendarArchive.h); read only for a
// page that listens.
void OnReadCalendarRaw(int32_t code, const std::string* archive)
{
    IDispatch* callback = CallbackOf(Services().user, &IXUser::get_onReadCalendarRaw);
    if (!callback)
        return;
    // Reading the archive yields a code of its own, and calendar.result, not the download's code,
    // is what the page receives below.
    const CalendarText calendar = ReadCalendarArchive(code, archive ? *archive : std::string());
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // The counted allocation keeps any NUL inside the document. CallPage frees the string when it
    // clears the arguments.
    text.bstrVal = SysAllocStringLen(calendar.text.data(), static_cast<UINT>(calendar.text.size()));
    CallPage(callback, {Code(calendar.result), text});
}

} // namespace

// Posts no record: the code is all that OnLogout needs.
void LogoutCallback(int code)
{
    PostUIMessage(kMsgLogout, code);
}

void GetWholeCatalogCallback(int code, const tagGetWholeCatalogRet& ret)
{
    PostCopy(kMsgWholeCatalog, code, ret);
}

void LsCallback(int code, const tagGetDiskRet& ret)
{
    // The record's head (user pointer and head text) is the SDK's own and is not carried.
    std::unique_ptr<CRecordCopy<tagGetDiskRet>> copy;
    try {
        copy = std::make_unique<CRecordCopy<tagGetDiskRet>>(ret);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Done on the copy because ret is const, and before the move below, after which copy is empty.
    // Clearing the pointer keeps the page's thread from reaching SDK memory that may be gone by
    // then.
    copy->value.pUser = nullptr;
    copy->value.strHeadText.clear();
    PostUIMessage(kMsgLs, code, std::move(copy));
}

// The reply's record is ignored and just the code travels, as in DelUniMsgCallback and
// SetMsgStatusCallback; ProcessWindowMessage answers these three without a handler of their own.
void VirtualRemoveCallback(int code, const MgtVirDirInfoRsp&)
{
    PostUIMessage(kMsgVirtualRemove, code);
}

void AddUniMsgCallback(int code, const tagAddMsgRet& ret)
{
    PostCopy(kMsgAddUniMsg, code, ret);
}

void DelUniMsgCallback(int code, const tagDelCatalogMsgRet&)
{
    PostUIMessage(kMsgDelUniMsg, code);
}

void GetUniMsgByIDCallback(int code, const tagGetUniMsgByIDRet& ret)
{
    PostCopy(kMsgGetUniMsgByID, code, ret);
}

void GetUniMsgCallback(int code, const tagGetUniMsgRet& ret)
{
    PostCopy(kMsgGetUniMsg, code, ret);
}

// Carries the same record type as GetUniMsgCallback; the separate message number is what routes it
// to OnExportUniMsgUI instead of to the page's onGetUniMsg.
void ExportUniMsgCallback(int code, const tagGetUniMsgRet& ret)
{
    PostCopy(kMsgExportUniMsg, code, ret);
}

void SetMsgStatusCallback(int code, const tagSetMsgStatusRet&)
{
    PostUIMessage(kMsgSetMsgStatus, code);
}

void GetMsgContactsCallback(int code, const tagGetMsgContactsRet& ret)
{
    PostCopy(kMsgGetMsgContacts, code, ret);
}

void ListContactTypeCallback(int code, const tagGroupGetListRet& ret)
{
    PostCopy(kMsgListContactType, code, ret);
}

void ListContactCallback(int code, const tagItemGetListRet& ret)
{
    PostCopy(kMsgListContact, code, ret);
}

void SendHttpRequestCallback(int code, const std::string& body)
{
    PostCopy(kMsgHttpReply, code, body);
}

void ReadCalendarRawCallback(int code, const tagDownloadFileExRet& ret)
{
    // Copies just the path of the downloaded file. The archive is opened later, on the page's
    // thread, by OnReadCalendarRaw, so the file must still be there then.
    PostCopy(kMsgReadCalendarRaw, code, ret.localPath);
}

void CallPageWithCode(IDispatch* callback, int32_t code)
{
    CallPage(callback, {Code(code)});
}

// Owns the record for the length of the call, so the pointers from RecordOf must not be kept by a
// handler. The type named in each case has to match the one its completion routine posted: a
// mismatch compiles, but RecordOf then yields null and the handler acts as if no record had come.
bool ProcessWindowMessage(uint32_t message, int32_t code, std::unique_ptr<ProxyRecord> record)
{
    const ServiceTable& services = Services();
    switch (message) {
    case kMsgLogout:
        OnLogout(code);
        return true;
    case kMsgWholeCatalog:
        OnWholeCatalog(code, RecordOf<tagGetWholeCatalogRet>(record));
        return true;
    case kMsgLs:
        OnLs(code, RecordOf<tagGetDiskRet>(record));
        return true;
    case kMsgVirtualRemove:
        CallPage(CallbackOf(services.catalog, &IXCatalog::get_onVirtualRemove), {Code(code)});
        return true;
    case kMsgAddUniMsg:
        OnAddUniMsg(code, RecordOf<tagAddMsgRet>(record));
        return true;
    case kMsgDelUniMsg:
        CallPage(CallbackOf(services.message, &IXMessage::get_onDelUniMsg), {Code(code)});
        return true;
    case kMsgGetUniMsgByID:
        OnGetUniMsgByID(code, RecordOf<tagGetUniMsgByIDRet>(record));
        return true;
    case kMsgGetUniMsg:
        OnGetUniMsg(code, RecordOf<tagGetUniMsgRet>(record));
        return true;
    case kMsgExportUniMsg:
        OnExportUniMsgUI(code, RecordOf<tagGetUniMsgRet>(record));
        return true;
    case kMsgSetMsgStatus:
        CallPage(CallbackOf(services.message, &IXMessage::get_onSetMsgStatus), {Code(code)});
        return true;
    case kMsgGetMsgContacts:
        OnGetMsgContacts(code, RecordOf<tagGetMsgContactsRet>(record));
        return true;
    case kMsgListContactType:
        OnListContactType(code, RecordOf<tagGroupGetListRet>(record));
        return true;
    case kMsgListContact:
        OnListContact(code, RecordOf<tagItemGetListRet>(record));
        return true;
    case kMsgHttpReply:
        // This message and kMsgReadCalendarRaw both carry a plain std::string, so the type check
        // in RecordOf cannot tell a reply body from an archive path; the message number alone
        // does.
        OnHttpReply(code, RecordOf<std::string>(record));
        return true;
    case kMsgReadCalendarRaw:
        OnReadCalendarRaw(code, RecordOf<std::string>(record));
        return true;
    default:
        // Tells the caller that the number is not one of these messages; the record is freed all
        // the same, as it was passed by value.
        return false;
    }
}

} // namespace mossel
