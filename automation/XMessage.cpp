// XMessage: the page's backed-up messages (SMS and MMS). Every request method fills an SDK request
// from its arguments, hands it to the SDK with the completion routine of its result message
// (ResultDelivery.h) and gives the SDK's immediate code as retVal (0 sent; otherwise no result will
// come). exportUniMsg pages through a whole selection into a file (MessageExport.h); parseMMS splits a
// stored MMS into part files (mms/CMMSPduParser.h).
//
// The page's VARIANTs are checked before anything is sent: msg must be an object answering IXUniMsg,
// its ctnLst an array of IXMsgCtn objects (an empty VARIANT: no parts), an ID list an array of strings
// or whole numbers. Anything else is E_INVALIDARG with retVal -1, and no request.
#include "MessageExport.h"
#include "MosselMembers.h"
#include "MosselServices.h"
#include "ResultDelivery.h"
#include "ScriptArgs.h"

#include "ValueFillers.h"
#include "mms/CMMSPduParser.h"

#include "inc/server/src/IMsgRecords.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "sdk/KestrelSdk.h"

#include <new>

namespace mossel {

namespace {

template <typename Record> void* MsgRoutine(void (*routine)(int, const Record&))
{
    return reinterpret_cast<void*>(routine);
}

HRESULT GiveMsgCode(LONG* retVal, LONG value)
{
    if (retVal)
        *retVal = value;
    return S_OK;
}

HRESULT RefuseMsg(LONG* retVal)
{
    if (retVal)
        *retVal = -1;
    return E_INVALIDARG;
}

// The object held in a VARIANT as the interface I (one reference), or null.
template <typename I> I* ObjectAs(const VARIANT& value)
{
    IUnknown* object = value.vt == VT_DISPATCH  ? value.pdispVal
                       : value.vt == VT_UNKNOWN ? value.punkVal
                                                : nullptr;
    I* out = nullptr;
    if (!object || FAILED(object->QueryInterface(I::kIid, reinterpret_cast<void**>(&out))))
        return nullptr;
    return out;
}

template <typename I> std::string TextOf(I* object, HRESULT (I::*get)(BSTR*))
{
    BSTR value = nullptr;
    (object->*get)(&value);
    std::string text = AnsiText(value);
    SysFreeString(value);
    return text;
}

template <typename I> std::string NumberOf(I* object, HRESULT (I::*get)(LONG*))
{
    LONG value = 0;
    (object->*get)(&value);
    return DecimalText(value);
}

bool ReadPart(IXMsgCtn* part, tagMsgCtn& ctn)
{
    ctn.sn = NumberOf(part, &IXMsgCtn::get_sn);
    ctn.name = TextOf(part, &IXMsgCtn::get_name);
    ctn.size = NumberOf(part, &IXMsgCtn::get_size);
    ctn.type = NumberOf(part, &IXMsgCtn::get_type);
    ctn.url = TextOf(part, &IXMsgCtn::get_url);
    ctn.cid = TextOf(part, &IXMsgCtn::get_cid);
    ctn.ctn = NumberOf(part, &IXMsgCtn::get_ctn);
    return true;
}

// ctnLst: nothing for an empty VARIANT, else every element an IXMsgCtn object, in array order.
bool ReadParts(const VARIANT& list, std::vector<tagMsgCtn>& parts)
{
    if (list.vt == VT_EMPTY)
        return true;
    if (list.vt != (VT_ARRAY | VT_VARIANT) || !list.parray || SafeArrayGetDim(list.parray) != 1)
        return false;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(list.parray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(list.parray, 1, &upper)))
        return false;
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        IXMsgCtn* part =
            SUCCEEDED(SafeArrayGetElement(list.parray, &i, &element)) ? ObjectAs<IXMsgCtn>(element) : nullptr;
        VariantClear(&element);
        if (!part)
            return false;
        ReadPart(part, parts.emplace_back());
        part->Release();
    }
    return true;
}

// The message record from the page's XUniMsg; txtType and mdType are not read.
bool ReadMessage(IXUniMsg* m, tagUniMsg& msg)
{
    using I = IXUniMsg;
    msg.msgID = TextOf(m, &I::get_msgID);
    msg.oID = TextOf(m, &I::get_oID);
    msg.usr = TextOf(m, &I::get_usr);
    msg.rcv = TextOf(m, &I::get_rcv);
    msg.snd = TextOf(m, &I::get_snd);
    msg.ttl = TextOf(m, &I::get_ttl);
    msg.mType = NumberOf(m, &I::get_mType);
    msg.drct = NumberOf(m, &I::get_drct);
    msg.lType = NumberOf(m, &I::get_lType);
    msg.t = TextOf(m, &I::get_t);
    msg.sz = NumberOf(m, &I::get_sz);
    msg.osz = NumberOf(m, &I::get_osz);
    msg.flt = NumberOf(m, &I::get_flt);
    msg.cc = TextOf(m, &I::get_cc);
    msg.bcc = TextOf(m, &I::get_bcc);
    msg.ctlg = TextOf(m, &I::get_ctlg);
    msg.txt = TextOf(m, &I::get_txt);
    msg.mCls = TextOf(m, &I::get_mCls);
    msg.pID = TextOf(m, &I::get_pID);
    msg.impt = NumberOf(m, &I::get_impt);
    msg.dFlg = NumberOf(m, &I::get_dFlg);
    msg.rdFlg = NumberOf(m, &I::get_rdFlg);
    msg.rpFlg = NumberOf(m, &I::get_rpFlg);
    msg.state = NumberOf(m, &I::get_state);
    msg.fwdFlg = NumberOf(m, &I::get_fwdFlg);
    msg.cmnt = TextOf(m, &I::get_cmnt);
    msg.cNum = NumberOf(m, &I::get_cNum);
    msg.attachInfo = TextOf(m, &I::get_attachInfo);
    msg.duration = NumberOf(m, &I::get_duration);
    msg.channel = TextOf(m, &I::get_channel);
    VARIANT parts;
    VariantInit(&parts);
    m->get_ctnLst(&parts);
    const bool read = ReadParts(parts, msg.ctnLst);
    VariantClear(&parts);
    return read;
}

} // namespace

class CXMessage final : public CXMessageMembers<CXMessage>
{
public:
    HRESULT addUniMsg(VARIANT msg, LONG usrType, LONG* retVal) override
    {
        IXUniMsg* object = ObjectAs<IXUniMsg>(msg);
        tagAddMsgParam param;
        const bool read = object && ReadMessage(object, param.uniMsg);
        if (object)
            object->Release();
        if (!read)
            return RefuseMsg(retVal);
        param.usrType = DecimalText(usrType);
        return GiveMsgCode(retVal, ::addUniMsg(param, MsgRoutine(&AddUniMsgCallback)));
    }
    HRESULT delUniMsg(BSTR account, VARIANT catalogIDs, VARIANT msgIDs, LONG* retVal) override
    {
        tagDelCatalogMsgParam param;
        param.ownerMSISDN = AnsiText(account);
        if ((catalogIDs.vt != VT_EMPTY && FAILED(ReadIdList(catalogIDs, param.catalogIDs))) ||
            (msgIDs.vt != VT_EMPTY && FAILED(ReadIdList(msgIDs, param.msgIDs))))
            return RefuseMsg(retVal);
        return GiveMsgCode(retVal, ::delUniMsg(param, MsgRoutine(&DelUniMsgCallback)));
    }
    HRESULT getUniMsgByID(BSTR account, BSTR msgID, LONG* retVal) override
    {
        tagGetUniMsgByIDParam param;
        param.account = AnsiText(account);
        param.msgID = AnsiText(msgID);
        return GiveMsgCode(retVal, ::getUniMsgByID(param, MsgRoutine(&GetUniMsgByIDCallback), nullptr));
    }
    HRESULT getUniMsg(BSTR account, BSTR ctlg, LONG numFlg, LONG mType, LONG srt, BSTR lType, LONG dFlg,
                      LONG srtDr, LONG rdFlg, LONG bNum, LONG eNum, BSTR snd, BSTR rcv, BSTR bTime,
                      BSTR eTime, LONG impt, BSTR t, BSTR channelList, LONG threadFlag,
                      LONG /*state: the request record has no such field*/, LONG* retVal) override
    {
        tagGetUniMsgParam param;
        param.account = AnsiText(account);
        param.ctlg = AnsiText(ctlg);
        param.numFlg = DecimalText(numFlg);
        param.mType = DecimalText(mType);
        param.srt = DecimalText(srt);
        param.lType = AnsiText(lType);
        param.dFlg = DecimalText(dFlg);
        param.srtDr = DecimalText(srtDr);
        param.rdFlg = DecimalText(rdFlg);
        param.bNum = DecimalText(bNum);
        param.eNum = DecimalText(eNum);
        param.snd = AnsiText(snd);
        param.rcv = AnsiText(rcv);
        param.bTime = AnsiText(bTime);
        param.eTime = AnsiText(eTime);
        param.impt = DecimalText(impt);
        param.t = AnsiText(t);
        param.channelList = AnsiText(channelList);
        param.threadFlag = DecimalText(threadFlag);
        return GiveMsgCode(retVal, ::getUniMsg(param, MsgRoutine(&GetUniMsgCallback)));
    }
    HRESULT setMsgStatus(BSTR MSISDN, VARIANT msgID, LONG readFlg, LONG logType, LONG msgIdType,
                         LONG /*msgType: the request record has no such field*/, LONG* retVal) override
    {
        tagSetMsgStatusParam param;
        param.MSISDN = AnsiText(MSISDN);
        if (msgID.vt != VT_EMPTY && FAILED(ReadIdList(msgID, param.msgID)))
            return RefuseMsg(retVal);
        param.readFlg = DecimalText(readFlg);
        param.logType = DecimalText(logType);
        param.msgIdType = DecimalText(msgIdType);
        return GiveMsgCode(retVal, ::SetMsgStatus(param, MsgRoutine(&SetMsgStatusCallback)));
    }
    // countPerFile, bNum and eNum are kept with the export and change nothing: every page goes into the
    // one file, from the selection's first message on.
    HRESULT exportUniMsg(BSTR baseFileName, ULONG countPerFile, BSTR account, BSTR ctlg, LONG numFlg,
                         LONG mType, LONG srt, BSTR lType, LONG dFlg, LONG srtDr, LONG rdFlg, LONG bNum,
                         LONG eNum, BSTR snd, BSTR rcv, BSTR bTime, BSTR eTime, LONG impt, BSTR t,
                         BSTR channelList, LONG threadFlag, LONG state, LONG* retVal) override
    {
        if (ExportRunning())
            return GiveMsgCode(retVal, -1);
        ExportRequest r;
        try {
            r = ExportRequest{AnsiText(baseFileName),
                              static_cast<uint32_t>(countPerFile),
                              AnsiText(account),
                              AnsiText(ctlg),
                              DecimalText(numFlg),
                              DecimalText(mType),
                              DecimalText(srt),
                              AnsiText(lType),
                              DecimalText(dFlg),
                              DecimalText(srtDr),
                              DecimalText(rdFlg),
                              DecimalText(bNum),
                              DecimalText(eNum),
                              AnsiText(snd),
                              AnsiText(rcv),
                              AnsiText(bTime),
                              AnsiText(eTime),
                              DecimalText(impt),
                              AnsiText(t),
                              AnsiText(channelList),
                              DecimalText(threadFlag),
                              DecimalText(state)};
        } catch (const std::bad_alloc&) {
            GiveMsgCode(retVal, -1);
            return E_POINTER;
        }
        return GiveMsgCode(retVal, StartExport(r));
    }
    // A file the parser refuses leaves retVal as the caller gave it.
    HRESULT parseMMS(BSTR mmsPath, VARIANT* retVal) override
    {
        std::vector<std::string> files;
        if (!m_parser.Parse(AnsiText(mmsPath).c_str(), files) || !retVal)
            return S_OK;
        VariantClear(retVal);
        *retVal = TextList(files);
        return S_OK;
    }
    HRESULT GetMsgContacts(BSTR bstrMSISDN, BSTR bstrCatalogID, BSTR bstrLogType, BSTR bstrOperation,
                           BSTR bstrStartNum, BSTR bstrEndNum, BSTR bstrRefreshFlag, BSTR bstrMsgType,
                           LONG* pRet) override
    {
        tagGetMsgContactsParam param;
        param.MSISDN = AnsiText(bstrMSISDN);
        param.catalogID = AnsiText(bstrCatalogID);
        param.logType = AnsiText(bstrLogType);
        param.operation = AnsiText(bstrOperation);
        param.startNum = AnsiText(bstrStartNum);
        param.endNum = AnsiText(bstrEndNum);
        param.reFreshFlag = AnsiText(bstrRefreshFlag);
        param.msgType = AnsiText(bstrMsgType);
        return GiveMsgCode(pRet, ::GetMsgContacts(param, MsgRoutine(&GetMsgContactsCallback)));
    }

private:
    CMMSPduParser m_parser;
};

IClassFactory* MakeXMessageFactory()
{
    return plat::MakeFactory<CSingletonFactory<CXMessage>>();
}

} // namespace mossel
