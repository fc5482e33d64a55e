// The one table of Mossel's scriptable classes: which classes the module serves (in object-map order),
// their class and interface ids, and every interface's members in declaration order. The interfaces
// (MosselInterfaces.h), the type library (MosselTypeLib.cpp), the registration scripts and the classes
// (MosselClasses.cpp) are all expanded from here, so a DISPID, a name or a type is written once.
//
// MOSSEL_CLASSES(C): C(Name, Kind, "CLSID", "IID") with Kind SERVICE (a singleton service object),
// VALUE (a property bag, Parts' value objects) or VALUE_NOAGG (a value object that refuses aggregation).
//
// MOSSEL_MEMBERS_<Name>(P, PH, M): the members of IX<Name>; DISPIDs count from 1 in this order.
//   P(name, Type)          a property (get and put); Type is BSTR, LONG, VARIANT_BOOL, VARIANT or IDispatch*
//   PH(name, Type, "help") the same, with a help string that spells the name differently
//   M(name, (parameters))  a method; a last parameter of pointer type is its [out, retval] value
#pragma once

// Plain GUID text without braces, because MakeGuid parses it at compile time into LIBID_mosselLib.
// The same id reaches the dispatch base of the generated member classes and the TypeLib value of
// the class scripts, so changing it cuts existing registrations off from the library.
#define MOSSEL_LIBID "DF00EC5F-FB59-4124-87E6-82575D88B954"
// Becomes kMosselAppId. It identifies the application as a whole and is separate from the library
// id above and from the class ids below.
#define MOSSEL_APPID "2FB6F2EC-7522-424A-870C-BB6AC22DFF38"

// Each user passes its own macro as C and gets one expansion per row. Name is pasted and
// stringized: XUser yields IXUser, CLSID_XUser, CXUserMembers and the ProgID mossel.XUser.1. Kind
// is pasted too, into MOSSEL_AGGREGATABLE_<Kind>, so a new kind needs a macro of that name. A new
// row also needs a MOSSEL_MEMBERS_<Name> list. The class id comes before the interface id; both
// are plain strings, so swapping them still compiles. Rows carry no separators, since the macro
// passed in supplies its own comma or semicolon.
#define MOSSEL_CLASSES(C) \
    C(XApplication, SERVICE, "757E3471-C62D-4065-9DF7-1D6776377096", "54E2FCB8-1932-47B5-BAEE-742312CE0671") \
    C(XMainFrame, SERVICE, "0C82C956-6885-474B-A4D3-EA63CC3DB38E", "1B484B4F-1530-490E-B8BF-EE24E7323136") \
    C(XMessage, SERVICE, "6718489E-B0DD-4DCA-BD3E-117D1C57B85D", "4DE22E05-51B6-44C1-9213-0FF4B843B47F") \
    C(XUploadAndDownload, SERVICE, "0ECF7DCE-2724-44A4-ABC9-1F8985A6CF99", "254FD3A1-8D11-4B99-9700-FB185747D1D6") \
    C(XLogin, SERVICE, "574F1FBA-3FC5-47CB-AB38-24A38AE741BC", "5CE20F16-6510-46A9-A02E-F31E0C314010") \
    C(XAddMsgRt, VALUE, "DC84D810-4ECA-4151-81EA-41A1FA7E1FB8", "038B0DAD-E854-4268-B334-56279CA03BF4") \
    C(XAltDiskInfo, VALUE, "E55AEC41-0231-4B5C-A8A4-F48E3FDC3806", "D442A357-A273-4194-BBFB-7876AFB044BF") \
    C(XCatalog, SERVICE, "064961EC-E279-4C29-9DCE-E55ED32CE012", "B8FF14B5-6E4D-4A86-AE40-1861312D5B7B") \
    C(XCatalogInfo, VALUE, "7FF49C95-7AE1-4831-AA3A-93FB3CA158F4", "2A3F8A9F-FB3F-4ED0-9A48-833915511638") \
    C(XCatalogNode, VALUE, "158BA3EA-0272-4FB2-8499-7CE9F692F75C", "F5A9D1D7-FA78-410A-BC0E-BF9DC7081442") \
    C(XConfig, SERVICE, "9A4AE5A0-4877-4087-9AA2-84893482A966", "6E850D1F-F104-460B-9942-8CF78B0E02AC") \
    C(XContact, SERVICE, "84B28FBE-0E00-4B45-B806-0D838D6882B4", "7536F107-5DCF-46AB-8615-DC6A585236D1") \
    C(XContactInfo, VALUE, "6B986EA9-2CB9-4050-A818-12A12B6CCF71", "79853F57-2273-4388-890D-B6355E7C1832") \
    C(XContactOrTypeQueryString, VALUE, "051BECFC-FADD-4726-BA9B-EF2EC2B926B5", "5FFD52FF-1BBD-473E-AFBC-4ADE51F6B60A") \
    C(XDataList, VALUE, "718917C9-9A16-468D-8AAD-6A00F3CF96F8", "690BE1C0-7D4A-4D77-AF7D-5B6000EB175D") \
    C(XFileInfo, VALUE, "71E8BD70-3F09-4BCD-B86E-F31EED93AAD8", "3249D196-ECE6-4010-970D-F4891B658693") \
    C(XGetDiskResult, VALUE, "849C0484-C42D-4572-8D22-75D707A8AE18", "BC1F6DB1-51C5-4662-84B1-C0B4ABEF5F4A") \
    C(XListContactOrTypeByUserIdRet, VALUE, "816A5773-6685-4872-A8D1-2D6B018AC63A", "14DAFBC6-FB87-47B2-ADF1-6F6EC2136FC7") \
    C(XListFriend, VALUE, "26AFBA20-DB19-412B-8593-8D234D66CA9B", "1F025E5B-E4BE-4E73-9FD2-5D820A232A0A") \
    C(XMessageContact, VALUE_NOAGG, "32C6BB0D-8295-43FC-A463-0A6AC22ACF58", "D28A3734-4220-433C-8AE8-01F8E60ED144") \
    C(XMsgCtn, VALUE, "5708FA04-A204-480C-B26D-971608484C33", "0D522459-10F4-4E26-BD72-B7BEC9D2C7BD") \
    C(XMsgRcvRpt, VALUE, "99BCB305-D81C-4BEA-8757-06E3CC72D467", "A0BB3F28-DB68-4EBD-B28D-E6D3C81834A9") \
    C(XNetworking, SERVICE, "D73E4E3A-F15B-44E4-B504-3D086509C719", "74DEBE97-CA7A-4053-9645-5FC5F779C0AB") \
    C(XStorage, SERVICE, "215D6DF3-7CCF-4DDE-AEC8-821D4CB81746", "8BBA9092-36DB-4FB4-A709-AAD973837A29") \
    C(XUniMsg, VALUE, "E0749E9B-C346-4044-947B-F1CBD4BAE20E", "375BF3CE-1E63-4235-BBEA-9C28E9B56628") \
    C(XUniMsgDtl, VALUE, "9F198BC0-3C0F-46C2-A4F9-9E8CBFAC404B", "11E5443A-AD87-4077-98EB-38AC133AE7EF") \
    C(XUniMsgDtlWithAtt, VALUE, "5599AFA4-D89E-4975-A519-3D6C9B276009", "16632E61-64DE-4E7C-B9DE-22B21F704C5F") \
    C(XUniMsgSet, VALUE, "51381954-8970-46BE-BED2-FD7829ADFA76", "0E66CDFB-4432-4E97-B23E-A0976784F02F") \
    C(XUser, SERVICE, "7BE4E8AF-7839-463A-98C5-32CC781CF38D", "2133458A-D762-4013-800A-D7B81585796D")

// ---- service objects ----

#define MOSSEL_MEMBERS_XApplication(P, PH, M) \
    M(getSaveFileName, (BSTR initDir, BSTR defaultFileName, BSTR filter, BSTR* retVal)) \
    M(initInstance, (VARIANT_BOOL bStandalone)) \
    M(exitInstance, ())

// Entries stand side by side without commas because they expand to whole declarations. A property
// is one entry but two functions: hwnd is DISPID 1 and takes two vtable slots, onNotify is 2, and
// minimum is 3 yet the fifth function after those of IDispatch. Inserting or moving an entry
// therefore shifts both the DISPIDs and the slots of what follows, and breaks clients bound to the
// old numbers.
#define MOSSEL_MEMBERS_XMainFrame(P, PH, M) \
    P(hwnd, LONG) \
    P(onNotify, IDispatch*) \
    M(minimum, ()) \
    M(maximum, ()) \
    M(restore, ()) \
    M(close, ()) \
    M(sendNotify, (BSTR name, BSTR val, LONG* retVal)) \
    M(destroy, ()) \
    M(minimum2tray, ()) \
    M(logout, ())

// Twenty parameters shared by getUniMsg and exportUniMsg, so the two filters keep the same order.
// There is no comma at the end: the user adds one before its own next parameter. With retVal,
// getUniMsg takes 21 parameters; exportUniMsg has two more in front and takes 23. Changing this
// list changes both signatures, and their overrides must follow.
#define MOSSEL_GETUNIMSG_PARAMS \
    BSTR account, BSTR ctlg, LONG numFlg, LONG mType, LONG srt, BSTR lType, LONG dFlg, LONG srtDr, LONG rdFlg, \
        LONG bNum, LONG eNum, BSTR snd, BSTR rcv, BSTR bTime, BSTR eTime, LONG impt, BSTR t, BSTR channelList, \
        LONG threadFlag, LONG state

// The signatures are wrapped in parentheses so that their commas do not split the macro argument.
// The first six callbacks take DISPIDs 1 to 6 and the methods 7 to 14, while onGetMsgContacts
// comes last as 15. Moving it up to join the other callbacks would renumber all the methods.
#define MOSSEL_MEMBERS_XMessage(P, PH, M) \
    P(onAddUniMsg, IDispatch*) \
    P(onDelUniMsg, IDispatch*) \
    P(onGetUniMsgByID, IDispatch*) \
    P(onGetUniMsg, IDispatch*) \
    P(onSetMsgStatus, IDispatch*) \
    P(onExportUniMsg, IDispatch*) \
    M(addUniMsg, (VARIANT msg, LONG usrType, LONG* retVal)) \
    M(delUniMsg, (BSTR account, VARIANT catalogIDs, VARIANT msgIDs, LONG* retVal)) \
    M(getUniMsgByID, (BSTR account, BSTR msgID, LONG* retVal)) \
    M(getUniMsg, (MOSSEL_GETUNIMSG_PARAMS, LONG* retVal)) \
    M(setMsgStatus, (BSTR MSISDN, VARIANT msgID, LONG readFlg, LONG logType, LONG msgIdType, LONG msgType, LONG* retVal)) \
    M(exportUniMsg, (BSTR baseFileName, ULONG countPerFile, MOSSEL_GETUNIMSG_PARAMS, LONG* retVal)) \
    M(parseMMS, (BSTR mmsPath, VARIANT* retVal)) \
    M(GetMsgContacts, (BSTR bstrMSISDN, BSTR bstrCatalogID, BSTR bstrLogType, BSTR bstrOperation, BSTR bstrStartNum, \
                       BSTR bstrEndNum, BSTR bstrRefreshFlag, BSTR bstrMsgType, LONG* pRet)) \
    P(onGetMsgContacts, IDispatch*)

// The trailing pointer is what makes pRet the method's result in script; the parameter's name
// plays no part in that.
#define MOSSEL_MEMBERS_XUploadAndDownload(P, PH, M) \
    M(openWindowByCatalog, (BSTR strCatalog, LONG* pRet))

// onLogout sits after the methods and so has DISPID 4, behind account 1, loginByChirrupCredential
// 2 and logout 3. This logout returns a LONG, unlike the one of XMainFrame, which has no result.
#define MOSSEL_MEMBERS_XLogin(P, PH, M) \
    P(account, BSTR) \
    M(loginByChirrupCredential, (BSTR credential, BSTR domains, LONG* retVal)) \
    M(logout, (LONG* retVal)) \
    P(onLogout, IDispatch*)

// In ls, seven LONG parameters follow one another, from filtertype to endNumber. The compiler
// cannot notice two of them exchanged, so an override or a caller must keep exactly this order.
// The callbacks hold DISPIDs 3 to 5, between ls and virtualRemove.
#define MOSSEL_MEMBERS_XCatalog(P, PH, M) \
    M(getWholeCatalog, (BSTR ownerMSISDN, LONG* retVal)) \
    M(ls, (BSTR MSISDN, BSTR catalogID, BSTR entryShareCatalogID, LONG filtertype, LONG catalogSortType, \
           LONG contentType, LONG contentSortType, LONG sortDirection, LONG startNumber, LONG endNumber, \
           BSTR channelList, LONG* retVal)) \
    P(onGetWholeCatalog, IDispatch*) \
    P(onLs, IDispatch*) \
    P(onVirtualRemove, IDispatch*) \
    M(virtualRemove, (BSTR MSISDN, BSTR catalogID, VARIANT contentInfoList, VARIANT catalogInfoList, LONG opt, \
                      LONG* retVal))

// Global and user settings have parallel methods with matching signatures. The getters return the
// text itself and take a default from the caller, the setters return a LONG, and the two init
// methods have no pointer parameter, so script gets no value from them and only the HRESULT can
// report a failure.
#define MOSSEL_MEMBERS_XConfig(P, PH, M) \
    M(getGlobalConfig, (BSTR section, BSTR key, BSTR defaultVal, BSTR* retVal)) \
    M(setGlobalConfig, (BSTR section, BSTR key, BSTR val, LONG* retVal)) \
    M(getUserConfig, (BSTR section, BSTR key, BSTR defaultVal, BSTR* retVal)) \
    M(setUserConfig, (BSTR section, BSTR key, BSTR val, LONG* retVal)) \
    M(initGlobalConfig, (BSTR path)) \
    M(initUserConfig, (BSTR account))

// Up to DISPID 12 a method is followed directly by the callback property named after it:
// listContactOrTypeByUserId is 1 and its callback 2, delContactInfo 11 and its callback 12.
// getAuthToken, 13, breaks the pattern: it returns its text directly and has no callback property.
// A new pair belongs at the end, after AccountNum, to leave the existing numbers alone.
#define MOSSEL_MEMBERS_XContact(P, PH, M) \
    M(listContactOrTypeByUserId, (BSTR clientId, BSTR userMobile, BSTR token, BSTR action, IDispatch* queryString, \
                                  LONG* retVal)) \
    P(onListContactOrTypeByUserId, IDispatch*) \
    M(CheckNimbraAccountOpened, (LONG* retVal)) \
    P(onCheckNimbraAccountOpened, IDispatch*) \
    M(RegNimbraThirdAndLogin, (LONG* retVal)) \
    P(onRegNimbraThirdAndLogin, IDispatch*) \
    M(updateContactInfo, (VARIANT contactInfo, LONG* retVal)) \
    P(onUpdateContactInfo, IDispatch*) \
    M(addContactInfo, (VARIANT contactInfo, LONG* retVal)) \
    P(onAddContactInfo, IDispatch*) \
    M(delContactInfo, (BSTR contactId, LONG* retVal)) \
    P(onDelContactInfo, IDispatch*) \
    M(getAuthToken, (BSTR contactId, BSTR* retVal)) \
    P(AASToken, BSTR) \
    P(ErrMsg, BSTR) \
    P(AccountNum, BSTR)

// The headers travel as a single BSTR, not as an array or object. The LONG is the direct result of
// the call, apart from the callback object held in onSendHttpRequest.
#define MOSSEL_MEMBERS_XNetworking(P, PH, M) \
    M(sendHttpRequest, (BSTR url, BSTR method, BSTR headers, BSTR body, LONG* retVal)) \
    P(onSendHttpRequest, IDispatch*)

// The text is an [out, retval] BSTR, so under COM's rules the callee allocates it and the caller
// frees it.
#define MOSSEL_MEMBERS_XStorage(P, PH, M) \
    M(getFileAsText, (BSTR path, BSTR cp, BSTR* retVal))

// readCalendarRawEx is a separate entry and not an overload, since a dispatch interface finds
// members by name and cannot tell two of the same name apart. It puts nType and bstrFileName
// between contentID and the result.
#define MOSSEL_MEMBERS_XUser(P, PH, M) \
    P(onReadCalendarRaw, IDispatch*) \
    M(readCalendarRaw, (BSTR account, BSTR contentID, LONG* retVal)) \
    M(readCalendarRawEx, (BSTR account, BSTR contentID, LONG nType, BSTR bstrFileName, LONG* retVal)) \
    M(checkCalendarUpdate, (BSTR account, BSTR bstrPath, LONG* retVal))

// ---- value objects: catalogs and files ----

#define MOSSEL_MEMBERS_XCatalogNode(P, PH, M) \
    P(catalogID, BSTR) \
    P(catalogName, BSTR) \
    P(childNodeList, VARIANT)

// These lists are looked up by name when the class table is expanded, so their order in this file
// is free; only the order of rows in MOSSEL_CLASSES and of entries within a list counts.
#define MOSSEL_MEMBERS_XGetDiskResult(P, PH, M) \
    P(parentCatalogID, BSTR) \
    P(nodeCount, LONG) \
    P(catalogList, VARIANT) \
    P(contentList, VARIANT)

// isShared is a VARIANT_BOOL, whose true value is -1 and not 1, so native code should store
// VARIANT_TRUE. The help text of the PH entry is dropped by the interface and field macros, which
// treat it just like P.
#define MOSSEL_MEMBERS_XCatalogInfo(P, PH, M) \
    P(catalogID, BSTR) \
    P(catalogName, BSTR) \
    P(catalogType, LONG) \
    P(createTime, BSTR) \
    P(updateTime, BSTR) \
    P(isShared, VARIANT_BOOL) \
    P(catalogLevel, LONG) \
    P(shareDoneeCount, LONG) \
    P(ETagOprType, LONG) \
    P(openType, LONG) \
    PH(parentCatalogID, BSTR, "parentCatalogId")

// The properties ETagOprType and parentCatalogID also occur in XCatalogInfo, but at other DISPIDs:
// 21 and 24 here, 9 and 11 there. An id looked up on one interface must not be reused on the
// other. contentSize is a signed 32-bit LONG and holds at most 2147483647.
#define MOSSEL_MEMBERS_XFileInfo(P, PH, M) \
    P(contentID, BSTR) \
    P(contentName, BSTR) \
    P(contentSuffix, BSTR) \
    P(contentSize, LONG) \
    P(contentDesc, BSTR) \
    P(isShared, VARIANT_BOOL) \
    P(contentType, LONG) \
    P(contentOrigin, LONG) \
    P(updateTime, BSTR) \
    P(commentCount, LONG) \
    P(thumbnailURL, BSTR) \
    P(bigthumbnailURL, BSTR) \
    P(presentURL, BSTR) \
    P(contentTAGList, VARIANT) \
    P(shareDoneeCount, LONG) \
    P(safestate, LONG) \
    P(transferstate, LONG) \
    P(isFocusContent, LONG) \
    P(updateShareTime, BSTR) \
    P(uploadTime, BSTR) \
    PH(ETagOprType, LONG, "EtagOprType") \
    P(openType, LONG) \
    P(auditResult, LONG) \
    PH(parentCatalogID, BSTR, "parentCatalogId") \
    P(channel, BSTR) \
    P(geoLocFlag, BSTR) \
    P(digest, BSTR)

// Three LONG fields with no link between them: the generated put of one leaves the other two as
// they were.
#define MOSSEL_MEMBERS_XAltDiskInfo(P, PH, M) \
    P(cSize, LONG) \
    P(oSize, LONG) \
    P(sz, LONG)

// ---- value objects: messages ----

#define MOSSEL_MEMBERS_XUniMsg(P, PH, M) \
    P(msgID, BSTR) \
    P(oID, BSTR) \
    P(usr, BSTR) \
    P(rcv, BSTR) \
    P(snd, BSTR) \
    P(ttl, BSTR) \
    P(mType, LONG) \
    P(drct, LONG) \
    P(lType, LONG) \
    P(t, BSTR) \
    P(sz, LONG) \
    P(osz, LONG) \
    P(flt, LONG) \
    P(cc, BSTR) \
    P(bcc, BSTR) \
    P(ctlg, BSTR) \
    P(txt, BSTR) \
    P(txtType, LONG) \
    P(mCls, BSTR) \
    P(mdType, BSTR) \
    P(pID, BSTR) \
    P(impt, LONG) \
    P(dFlg, LONG) \
    P(rdFlg, LONG) \
    P(rpFlg, LONG) \
    P(state, LONG) \
    P(fwdFlg, LONG) \
    P(cmnt, BSTR) \
    P(cNum, LONG) \
    P(attachInfo, BSTR) \
    P(ctnLst, VARIANT) \
    P(duration, LONG) \
    P(channel, BSTR)

// ctn is a LONG here, while url and localPath are text. The names size, type and name are harmless
// as members because the macros paste a prefix on them, as in get_size and m_size.
#define MOSSEL_MEMBERS_XMsgCtn(P, PH, M) \
    P(sn, LONG) \
    P(name, BSTR) \
    P(size, LONG) \
    P(type, LONG) \
    P(url, BSTR) \
    P(cid, BSTR) \
    P(ctn, LONG) \
    P(localPath, BSTR)

// The smallest list with mixed types: rcv is text and stat a number, each kept in a field of its
// own.
#define MOSSEL_MEMBERS_XMsgRcvRpt(P, PH, M) \
    P(rcv, BSTR) \
    P(stat, LONG)

// For an object property the accessor types come out as get_uniMsg(IDispatch** pVal) and
// put_uniMsg(IDispatch* newVal). rcvRpt is a VARIANT, so the interface itself does not fix what
// type it carries.
#define MOSSEL_MEMBERS_XUniMsgDtl(P, PH, M) \
    P(uniMsg, IDispatch*) \
    P(rcvRpt, VARIANT)

// The generated interface derives from IDispatch and not from IXUniMsgDtl, so uniMsg and rcvRpt
// are not members of this object; its one property holds another object.
#define MOSSEL_MEMBERS_XUniMsgDtlWithAtt(P, PH, M) \
    P(uniMsgDtlWithAtt, IDispatch*)

// The generated accessors touch one field each. Storing msgLst does not update count or
// unrdMsgSum, so whoever fills the object has to set them as well.
#define MOSSEL_MEMBERS_XUniMsgSet(P, PH, M) \
    P(count, LONG) \
    P(unrdMsgSum, LONG) \
    P(ctlgList, VARIANT) \
    P(msgLst, VARIANT)

// diskInfo and upld are typed only as IDispatch*, so the compiler accepts any dispatch object
// there and the expected class is not enforced.
#define MOSSEL_MEMBERS_XAddMsgRt(P, PH, M) \
    P(msgID, BSTR) \
    P(diskInfo, IDispatch*) \
    P(upld, IDispatch*)

// The one VALUE_NOAGG class, for which kAggregatable is false. MsgNum and UnreadMsgNum are text,
// so convert them before comparing: as strings "10" sorts before "9".
#define MOSSEL_MEMBERS_XMessageContact(P, PH, M) \
    P(MSISDN, BSTR) \
    P(MsgNum, BSTR) \
    P(UnreadMsgNum, BSTR) \
    P(MaxTime, BSTR) \
    PH(msgType, BSTR, "MsgType") \
    P(MsgContent, BSTR)

// ---- value objects: contacts ----

#define MOSSEL_MEMBERS_XContactOrTypeQueryString(P, PH, M) \
    P(clientId, BSTR) \
    P(userId, BSTR) \
    P(uidAct, BSTR) \
    P(sort, BSTR) \
    P(filterChar, BSTR) \
    P(typeIdList, VARIANT) \
    P(offset, BSTR) \
    P(rowCount, BSTR) \
    P(hasMobile, BSTR) \
    P(blackFlag, BSTR) \
    P(commonlyFlag, BSTR) \
    P(twowayFlag, BSTR) \
    P(dataFromFlag, BSTR) \
    P(syncMobileFlag, BSTR) \
    P(hasFriendUserId, BSTR) \
    P(contactIdList, VARIANT) \
    P(isQRLNNumber, BSTR) \
    P(hasEmail, BSTR) \
    P(hasNameSpell, BSTR) \
    P(businessFlag, BSTR) \
    P(hasUpdateTime, BSTR) \
    P(subDataset, BSTR)

// resultCount, totalCount and errorCode are BSTR, so they need converting before arithmetic or a
// numeric test. The lists are VARIANT properties, and the generated accessors do not tie their
// length to either count.
#define MOSSEL_MEMBERS_XListContactOrTypeByUserIdRet(P, PH, M) \
    P(ver, BSTR) \
    P(optCode, BSTR) \
    P(resultCount, BSTR) \
    P(result, BSTR) \
    P(listFriend, VARIANT) \
    P(dataList, VARIANT) \
    P(errorCode, BSTR) \
    P(errorMsg, BSTR) \
    P(groupListInfo, VARIANT) \
    P(itemListInfo, VARIANT) \
    P(totalCount, BSTR)

// Names must be unique within an interface, because two entries called etag would declare get_etag
// twice; the suffix 2 lets etag and etag2 live side by side. Several entries may share a line, as
// only their order counts: contactId is DISPID 1, contactId2 is 20. Check the type of each entry
// before copying, since neighbours differ: mobile is a VARIANT, while etag right after it is a
// BSTR.
#define MOSSEL_MEMBERS_XListFriend(P, PH, M) \
    P(contactId, BSTR) P(userId, BSTR) P(friendId, BSTR) P(friendName, BSTR) P(contactTime, BSTR) \
    P(typeIdList, VARIANT) \
    P(createTime, BSTR) P(friendMobile, BSTR) \
    P(email, VARIANT) \
    P(blackFlag, BSTR) P(commonlyFlag, BSTR) P(twowayFlag, BSTR) P(dataFromFlag, BSTR) P(syncMobileFlag, BSTR) \
    P(mobile, VARIANT) \
    P(etag, BSTR) P(nameSpell, BSTR) P(businessFlag, BSTR) P(updateTime, BSTR) P(contactId2, BSTR) \
    P(contactUserId2, BSTR) P(etag2, BSTR) \
    P(groupId2, VARIANT) \
    P(name2, BSTR) P(familyName2, BSTR) P(givenName2, BSTR) P(nickName2, BSTR) P(middleName2, BSTR) \
    P(gender2, BSTR) P(prefix2, BSTR) P(suffix2, BSTR) \
    P(birthday2, VARIANT) P(anniversary2, VARIANT) P(mobile2, VARIANT) P(workMobile2, VARIANT) \
    P(homeMobile2, VARIANT) P(otherMobile2, VARIANT) P(iphone2, VARIANT) P(email2, VARIANT) \
    P(workMail2, VARIANT) P(homeMail2, VARIANT) \
    P(otherMail2, VARIANT) P(tel2, VARIANT) P(workTel2, VARIANT) P(homeTel2, VARIANT) P(otherTel2, VARIANT) \
    P(shortTelNum2, VARIANT) P(carTel2, VARIANT) P(fax2, VARIANT) P(workFax2, VARIANT) P(homeFax2, VARIANT) \
    P(otherFax2, VARIANT) P(BP2, VARIANT) P(chirrup2, VARIANT) P(qq2, VARIANT) P(msn2, VARIANT) \
    P(pellow2, VARIANT) P(blog2, VARIANT) P(personalInfo2, VARIANT) P(address2, VARIANT) \
    P(homeAddress2, VARIANT) \
    P(workAddress2, VARIANT) P(otherAddress2, VARIANT) P(assembleAddress2, VARIANT) \
    P(homeAssembleAddress2, VARIANT) P(workAssembleAddress2, VARIANT) P(otherAssembleAddress2, VARIANT) \
    P(state2, VARIANT) P(city2, VARIANT) P(postalCode2, VARIANT) P(pager2, VARIANT) \
    P(wirelessMachine2, VARIANT) P(website2, VARIANT) P(workWebsite2, VARIANT) P(homeWebsite2, VARIANT) \
    P(otherWebsite2, VARIANT) P(company2, VARIANT) P(companyWebsite2, VARIANT) P(companyTelExchange2, VARIANT) \
    P(companyAddress2, VARIANT) P(department2, VARIANT) P(position2, VARIANT) P(assembleOrg2, VARIANT) \
    P(note2, VARIANT) \
    P(other2, BSTR) P(lastContactTime2, BSTR) P(blackFlag2, BSTR) P(commonFlag2, BSTR) P(dataFromFlag2, BSTR) \
    P(syncMobileFlag2, BSTR)

// createTime and CreateTime2 are separate properties, with DISPIDs 6 and 14. Automation names are
// customarily matched without regard to case, so the digit is needed to tell them apart. typeTotal
// and totalCount are text here.
#define MOSSEL_MEMBERS_XDataList(P, PH, M) \
    P(typeId, BSTR) \
    P(userId, BSTR) \
    P(typeName, BSTR) \
    P(typeTotal, BSTR) \
    P(status, BSTR) \
    P(createTime, BSTR) \
    PH(etag, BSTR, "eTag") \
    P(updateTime, BSTR) \
    P(GroupID, BSTR) \
    P(Fake, BSTR) \
    PH(totalCount, BSTR, "TotalCount") \
    P(ContactUserID, BSTR) \
    P(GroupName, BSTR) \
    P(CreateTime2, BSTR)

// Types differ from same-named properties elsewhere: syncMobileFlag and dataFromFlag are LONG here
// but BSTR in XListFriend, status is a BSTR in XDataList, and mobile and email are VARIANT in
// XListFriend. Copying between these objects needs a conversion, not a plain assignment.
#define MOSSEL_MEMBERS_XContactInfo(P, PH, M) \
    P(mobile, BSTR) \
    P(userId, BSTR) \
    P(lastContactTime, BSTR) \
    P(contactId, BSTR) \
    P(status, LONG) \
    P(syncMobileFlag, LONG) \
    P(groups, BSTR) \
    P(createTime, BSTR) \
    P(dataFromFlag, LONG) \
    PH(ContactUserID, BSTR, "contactUserId") \
    P(lastModifiedTime, BSTR) \
    P(givenName, BSTR) \
    P(name, BSTR) \
    P(etag, BSTR) \
    P(familyName, BSTR) \
    P(middleName, BSTR) \
    P(homeMobile, BSTR) \
    P(email, BSTR) \
    P(otherMobile, BSTR) \
    P(note, BSTR) \
    P(selectOptionValue, BSTR)
