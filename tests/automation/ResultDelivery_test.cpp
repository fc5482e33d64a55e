// The road of a result from the SDK's threads to the page's callbacks. The test plays both ends: a
// fake SDK (worker threads calling the module's completion routines with records built here) and the
// page (callback objects stored in the service objects' on<Method> properties, which record what they
// receive). The proxy runs on the test's thread, whose Qt event loop is pumped until the results it
// waits for arrive; "nothing arrived" is shown by a later result that did, since results arrive in
// posting order. Value objects come from the module as a page's objects do.
#include "MosselFixture.h"
#include "PageCallback.h"

#include "automation/ResultDelivery.h"
#include "automation/UICallProxy.h"
#include "inc/server/src/AdressOPRecords.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IMsgRecords.h"
#include "platform/com/SafeArray.h"

#include "support/Waiting.h"

#include <QCoreApplication>

#include <functional>
#include <thread>

namespace {

using mosseltest::App;
using mosseltest::RegisteredMossel;

using mosseltest::PageCallback;

// The fixture holds both ends of the road for one test. SetUp starts the proxy and makes five
// service objects; a test then calls Store to put a callback in a property, FromSdkThread to post
// a result and PumpCalls to let the proxy deliver it. Results are read through Prop and the
// helpers built on it, which lend out values that the fixture keeps until its destructor runs.
// Nothing is delivered unless the test's thread pumps, so a test decides what happens between
// posting and arrival.
class ResultDelivery : public RegisteredMossel
{
protected:
    void SetUp() override
    {
        RegisteredMossel::SetUp();
        App();
        ASSERT_EQ(mossel::InitUICallProxy(VARIANT_TRUE), 1);
        // The order here is the one Index counts by: catalog 0, message 1, contact 2, networking
        // 3, login 4. A service added or moved here needs the same change there.
        for (const char* progId : {"mossel.XCatalog.1", "mossel.XMessage.1", "mossel.XContact.1",
                                   "mossel.XNetworking.1", "mossel.XLogin.1"})
            m_services.push_back(Create(progId));
    }
    void TearDown() override
    {
        // Emptying the properties comes first because m_stored only borrows the service pointers,
        // which the next loop releases. A property stored twice is simply set to null twice.
        for (auto& [service, property] : m_stored)
            Put(service, property.c_str(), Object(nullptr));
        for (IDispatch* service : m_services)
            service->Release();
        // This drops the reference each callback was born with. When it is the last one, the
        // callback's destructor clears its recorded arguments, so the result objects in them are
        // let go before the proxy exits.
        for (PageCallback* callback : m_callbacks)
            callback->Release();
        mossel::ExitUICallProxy();
        RegisteredMossel::TearDown();
    }

    // The pointer is borrowed from m_services, so a caller must not release it.
    IDispatch* Service(const char* progId) { return m_services[Index(progId)]; }
    // Takes the short names the tests use, not the registered ones. Every text other than the
    // first four gives 4, the login service.
    static size_t Index(const char* progId)
    {
        const std::string id = progId;
        return id == "catalog" ? 0 : id == "message" ? 1 : id == "contact" ? 2 : id == "networking" ? 3 : 4;
    }

    // Wraps the pointer without an AddRef, so the VARIANT owns nothing and must not be cleared.
    // With nullptr it is the value that empties a callback property.
    static VARIANT Object(IDispatch* object)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = object;
        return v;
    }

    // A new page callback stored in service.property.
    PageCallback* Store(const char* service, const char* property)
    {
        // A new callback starts with one reference, which belongs to m_callbacks. It therefore
        // stays readable after the property is given another callback, as the tests that replace
        // one rely on.
        auto* callback = new PageCallback;
        m_callbacks.push_back(callback);
        EXPECT_EQ(Put(Service(service), property, Object(callback)), S_OK);
        m_stored.emplace_back(Service(service), property);
        return callback;
    }

    // The fake SDK: the routine runs on a thread of its own, as the HTTP layer's completion does.
    static void FromSdkThread(const std::function<void()>& complete)
    {
        // Joining at once means the result has been posted, but not yet delivered, when this
        // returns. It also means that records local to the routine are gone before the test pumps,
        // so the page can only receive what the module copied.
        std::thread sdk(complete);
        sdk.join();
    }

    // Each round runs the waiting Qt events first and asks done afterwards, so a result delivered
    // in this round counts at once. False means that WaitUntil gave up.
    static bool Pump(const std::function<bool()>& done)
    {
        return testsupport::WaitUntil([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }
    // At least this many calls end the wait, so surplus calls do not hang it. A test that needs an
    // exact number checks the size itself.
    static bool PumpCalls(PageCallback* callback, size_t calls)
    {
        return Pump([&] { return callback->calls.size() >= calls; });
    }
    // Every result posted so far has been handled: a last HTTP reply has reached the page.
    void Drain()
    {
        // The sentinel takes the place of whatever callback onSendHttpRequest had. An HTTP reply
        // still queued would reach it too and end the wait early, so Drain is for tests with no
        // such reply pending.
        PageCallback* sentinel = Store("networking", "onSendHttpRequest");
        FromSdkThread([] { mossel::SendHttpRequestCallback(0, "end"); });
        ASSERT_TRUE(PumpCalls(sentinel, 1));
    }

    // object.name as a script reads it (the caller clears the result).
    VARIANT Prop(IDispatch* object, const char* name)
    {
        VARIANT v;
        VariantInit(&v);
        // A null object is reported as a failure and read as VT_EMPTY instead of being used, so a
        // chain of reads through a missing child fails without crashing.
        EXPECT_NE(object, nullptr) << name;
        if (object)
            EXPECT_EQ(Get(object, name, &v), S_OK) << name;
        // The kept copy is bitwise and shares its text, array or object with the one returned. The
        // destructor clears it, so a VariantClear by the reader would free it twice.
        m_read.push_back(v);
        return v;
    }
    std::u16string Text(IDispatch* object, const char* name)
    {
        const VARIANT v = Prop(object, name);
        EXPECT_EQ(v.vt, VT_BSTR) << name;
        return std::u16string(plat::BStrView(v.vt == VT_BSTR ? v.bstrVal : nullptr));
    }
    // Whole numbers and booleans share this reader: VARIANT_TRUE reads as -1 and VARIANT_FALSE as
    // 0. Any other type gives -999, which no test expects, so a property of the wrong type cannot
    // pass as a zero.
    LONG Number(IDispatch* object, const char* name)
    {
        const VARIANT v = Prop(object, name);
        return v.vt == VT_I4 ? v.lVal : v.vt == VT_BOOL ? v.boolVal : -999;
    }
    // The object returned is borrowed: its reference is the one held in m_read, good until the
    // fixture is destroyed. Null stands both for a null object and for a value that is no object.
    IDispatch* Child(IDispatch* object, const char* name)
    {
        const VARIANT v = Prop(object, name);
        return v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
    }
    // The elements of a list; the list must be VT_ARRAY | VT_VARIANT.
    static std::vector<VARIANT> Elements(const VARIANT& list)
    {
        // The type is checked even where a test expects no elements, so VT_EMPTY or a number
        // cannot pass for an empty array.
        EXPECT_EQ(list.vt, VT_ARRAY | VT_VARIANT);
        std::vector<VARIANT> out;
        if (list.vt != (VT_ARRAY | VT_VARIANT))
            return out;
        // An array of no elements has bounds 0 and -1, so the loop below does not run. Starting
        // lower at -1 makes a failed bound query show up in the check for 0.
        LONG lower = -1;
        LONG upper = -1;
        SafeArrayGetLBound(list.parray, 1, &lower);
        SafeArrayGetUBound(list.parray, 1, &upper);
        EXPECT_EQ(lower, 0);
        void* data = nullptr;
        SafeArrayAccessData(list.parray, &data);
        // The elements are copied bitwise and still belong to the array. They are valid only while
        // its owner lives, m_read or a callback's record, and must not be cleared.
        for (LONG i = lower; i <= upper; ++i)
            out.push_back(static_cast<VARIANT*>(data)[i]);
        SafeArrayUnaccessData(list.parray);
        return out;
    }
    std::vector<VARIANT> List(IDispatch* object, const char* name) { return Elements(Prop(object, name)); }

    // GoogleTest destroys the fixture after TearDown, so the values read in a test are released
    // only once the proxy has exited.
    ~ResultDelivery() override
    {
        for (VARIANT& v : m_read)
            VariantClear(&v);
    }

private:
    // One reference each, released in TearDown; the position is the number Index returns.
    std::vector<IDispatch*> m_services;
    std::vector<PageCallback*> m_callbacks;
    // Service pointers borrowed from m_services, with the property to empty in TearDown.
    std::vector<std::pair<IDispatch*, std::string>> m_stored;
    // Owns every value Prop has read, and with it the texts, arrays and objects that Text, Child
    // and List hand out.
    std::vector<VARIANT> m_read;
};

// Builds a subtree from the inside out, the children being complete before their parent. The name
// is derived from the ID, so "a" is called "name of a" and a test can tell the two fields apart.
tagGetWholeCatalogRet Node(const char* id, std::vector<tagGetWholeCatalogRet> children = {})
{
    tagGetWholeCatalogRet node;
    node.catalogID = id;
    node.catalogName = std::string("name of ") + id;
    node.childNodeList = std::move(children);
    return node;
}

TEST_F(ResultDelivery, AWholeCatalogTreeArrivesAsNodesOfEveryLevel)
{
    PageCallback* page = Store("catalog", "onGetWholeCatalog");
    FromSdkThread([] {
        // Three levels, with one child that has children and one that has none, so both the
        // descent and the leaf are covered. The tree is destroyed when the thread's function ends,
        // before the page sees anything.
        const tagGetWholeCatalogRet root = Node("root", {Node("a", {Node("a1")}), Node("b")});
        mossel::GetWholeCatalogCallback(0, root);
    });
    ASSERT_TRUE(PumpCalls(page, 1));
    // The usual shape of a call: the code first, then the result object. The size is asserted
    // because the lines below index into the arguments.
    ASSERT_EQ(page->calls[0].size(), 2u);
    EXPECT_EQ(page->calls[0][0].vt, VT_I4);
    EXPECT_EQ(page->calls[0][0].lVal, 0);
    IDispatch* root = page->calls[0][1].pdispVal;
    EXPECT_EQ(Text(root, "catalogID"), u"root");
    const std::vector<VARIANT> level1 = List(root, "childNodeList");
    ASSERT_EQ(level1.size(), 2u);
    EXPECT_EQ(Text(level1[0].pdispVal, "catalogName"), u"name of a");
    EXPECT_EQ(Text(level1[1].pdispVal, "catalogID"), u"b");
    EXPECT_TRUE(List(level1[1].pdispVal, "childNodeList").empty()) << "a leaf's list is an array of no elements";
    const std::vector<VARIANT> level2 = List(level1[0].pdispVal, "childNodeList");
    ASSERT_EQ(level2.size(), 1u);
    EXPECT_EQ(Text(level2[0].pdispVal, "catalogID"), u"a1");
    EXPECT_TRUE(List(level2[0].pdispVal, "childNodeList").empty());
}

TEST_F(ResultDelivery, AFolderPageArrivesWithItsFoldersAndFiles)
{
    PageCallback* page = Store("catalog", "onLs");
    FromSdkThread([] {
        tagGetDiskRet ret;
        ret.parentCatalogID = "p";
        // Counts reach the module as text and the page as numbers. Leading blanks are skipped and
        // reading stops at the first character that is no digit, so " 12x" becomes 12.
        ret.nodeCount = " 12x";
        tagCatalogInfo folder;
        folder.catalogID = "c1";
        folder.catalogName = "照片";
        folder.isShared = "true";
        folder.catalogType = "-3";
        ret.catalogList.push_back(folder);
        tagContentInfo file;
        file.contentID = "f1";
        // The capital letter matters: the folder's "true" arrives as VARIANT_TRUE, while "True"
        // arrives as VARIANT_FALSE.
        file.isShared = "True";
        // 3000000000 is above 2147483647, the largest value of a VT_I4, so the page must get that
        // limit and not a negative number from wrapping.
        file.contentSize = "3000000000"; // 2.8 GB
        file.parentCatalogId = "p";
        ret.contentList.push_back(file);
        // The same record is changed and pushed again, so the second file keeps the first one's
        // isShared and parentCatalogId. Its size of 17 shows that small values pass unchanged.
        file.contentID = "f2";
        file.contentSize = "17";
        file.contentTAGList = {"x", "y"};
        ret.contentList.push_back(file);
        // A failure code is sent together with a filled record to show that the page gets both and
        // that the code does not suppress the result.
        mossel::LsCallback(-7, ret);
    });
    ASSERT_TRUE(PumpCalls(page, 1));
    EXPECT_EQ(page->calls[0][0].lVal, -7) << "a failed request arrives with its code";
    IDispatch* result = page->calls[0][1].pdispVal;
    EXPECT_EQ(Text(result, "parentCatalogID"), u"p");
    EXPECT_EQ(Number(result, "nodeCount"), 12);
    const std::vector<VARIANT> folders = List(result, "catalogList");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(Text(folders[0].pdispVal, "catalogName"), u"照片");
    EXPECT_EQ(Number(folders[0].pdispVal, "isShared"), VARIANT_TRUE);
    EXPECT_EQ(Number(folders[0].pdispVal, "catalogType"), -3);
    EXPECT_EQ(Text(folders[0].pdispVal, "createTime"), u"") << "an empty field is an empty text";
    const std::vector<VARIANT> files = List(result, "contentList");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(Number(files[0].pdispVal, "isShared"), VARIANT_FALSE) << "only \"true\" is true";
    EXPECT_EQ(Number(files[0].pdispVal, "contentSize"), INT32_MAX) << "2 GB or more saturates";
    // The record's field is spelled parentCatalogId, the page's property parentCatalogID.
    EXPECT_EQ(Text(files[0].pdispVal, "parentCatalogID"), u"p");
    EXPECT_TRUE(List(files[0].pdispVal, "contentTAGList").empty()) << "no tags: an array of no elements";
    EXPECT_EQ(Prop(files[0].pdispVal, "digest").vt, VT_BSTR);
    EXPECT_EQ(Number(files[1].pdispVal, "contentSize"), 17);
    const std::vector<VARIANT> tags = List(files[1].pdispVal, "contentTAGList");
    ASSERT_EQ(tags.size(), 2u);
    // Tags are plain texts in the array, unlike folders and files, which are objects.
    EXPECT_EQ(plat::BStrView(tags[1].bstrVal), u"y");
}

TEST_F(ResultDelivery, AnEmptyFolderPageHasListsOfNoElements)
{
    PageCallback* page = Store("catalog", "onLs");
    FromSdkThread([] {
        tagGetDiskRet ret;
        // Text without a leading number counts as 0, and the call still arrives.
        ret.nodeCount = "none";
        mossel::LsCallback(0, ret);
    });
    ASSERT_TRUE(PumpCalls(page, 1));
    IDispatch* result = page->calls[0][1].pdispVal;
    EXPECT_EQ(Number(result, "nodeCount"), 0);
    EXPECT_TRUE(List(result, "catalogList").empty());
    EXPECT_TRUE(List(result, "contentList").empty());
}

// The message has two parts with different numbers and names, so a test can see both the order and
// a lost part. The part record is reused, which works because push_back copies it.
tagUniMsg Message(const char* id)
{
    tagUniMsg msg;
    msg.msgID = id;
    msg.ttl = "你好";
    msg.mType = "2";
    msg.deDuplicateSrvFlag = "1";
    tagMsgCtn part;
    part.sn = "1";
    part.name = "a.jpg";
    msg.ctnLst.push_back(part);
    part.sn = "2";
    part.name = "b.txt";
    msg.ctnLst.push_back(part);
    return msg;
}

TEST_F(ResultDelivery, OneMessageCarriesItsPartsInOrderAndExactlyOneBlankReceipt)
{
    PageCallback* page = Store("message", "onGetUniMsgByID");
    FromSdkThread([] {
        tagGetUniMsgByIDRet ret;
        ret.uniMsg = Message("m1");
        // Two receipts with real values go in. The page must still get exactly one, with a null
        // text and a status of 0, so neither the number nor the content of these may show through.
        ret.rcvRpt = {{"13800000000", "1"}, {"13900000000", "2"}};
        mossel::GetUniMsgByIDCallback(0, ret);
    });
    ASSERT_TRUE(PumpCalls(page, 1));
    // The message lies two objects deep: the result holds uniMsgDtlWithAtt, and that holds uniMsg
    // and, beside it, the receipts.
    IDispatch* detail = Child(page->calls[0][1].pdispVal, "uniMsgDtlWithAtt");
    IDispatch* msg = Child(detail, "uniMsg");
    EXPECT_EQ(Text(msg, "msgID"), u"m1");
    EXPECT_EQ(Text(msg, "ttl"), u"你好");
    EXPECT_EQ(Number(msg, "mType"), 2);
    const std::vector<VARIANT> parts = List(msg, "ctnLst");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(Number(parts[0].pdispVal, "sn"), 1);
    EXPECT_EQ(Text(parts[1].pdispVal, "name"), u"b.txt");
    const std::vector<VARIANT> receipts = List(detail, "rcvRpt");
    ASSERT_EQ(receipts.size(), 1u) << "whatever the server sent";
    // The pointer itself is compared, since Text would return the same empty string for a null
    // BSTR and for one of length zero.
    EXPECT_EQ(Prop(receipts[0].pdispVal, "rcv").bstrVal, nullptr);
    EXPECT_EQ(Number(receipts[0].pdispVal, "stat"), 0);
}

TEST_F(ResultDelivery, AMessageListArrivesWithItsCounts)
{
    PageCallback* page = Store("message", "onGetUniMsg");
    FromSdkThread([] {
        tagGetUniMsgRet ret;
        ret.count = "31";
        ret.unrdMsgSum = "4";
        ret.msgLst = {Message("m1"), Message("m2")};
        mossel::GetUniMsgCallback(0, ret);
    });
    ASSERT_TRUE(PumpCalls(page, 1));
    IDispatch* set = page->calls[0][1].pdispVal;
    EXPECT_EQ(Number(set, "count"), 31);
    EXPECT_EQ(Number(set, "unrdMsgSum"), 4);
    // The record's catalog list was never filled, and the page still gets an array it can walk.
    EXPECT_TRUE(List(set, "ctlgList").empty());
    const std::vector<VARIANT> msgs = List(set, "msgLst");
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(Text(msgs[1].pdispVal, "msgID"), u"m2");
    EXPECT_EQ(List(msgs[1].pdispVal, "ctnLst").size(), 2u);
}

TEST_F(ResultDelivery, MessageContactsComeListFirstAndAnEmptyListAsTheNumberZero)
{
    PageCallback* page = Store("message", "onGetMsgContacts");
    FromSdkThread([] {
        tagGetMsgContactsRet ret;
        // The values are told apart by position: number, message count, unread count, latest time,
        // type, content. The seventh, "4", is not looked at below.
        ret.array.push_back({"13800000000", "5", "1", "20240101120000", "1", "hello", "4"});
        mossel::GetMsgContactsCallback(0, ret);
        // An empty list with a nonzero code: the page must get the integer 0 where the array would
        // be, and then 3.
        mossel::GetMsgContactsCallback(3, tagGetMsgContactsRet{});
    });
    ASSERT_TRUE(PumpCalls(page, 2));
    // Here the list is argument 0 and the code argument 1, the reverse of the other two-argument
    // results.
    const std::vector<VARIANT>& first = page->calls[0];
    ASSERT_EQ(first.size(), 2u);
    const std::vector<VARIANT> contacts = Elements(first[0]);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(Text(contacts[0].pdispVal, "MSISDN"), u"13800000000");
    EXPECT_EQ(Text(contacts[0].pdispVal, "MsgNum"), u"5");
    EXPECT_EQ(Text(contacts[0].pdispVal, "UnreadMsgNum"), u"1");
    EXPECT_EQ(Text(contacts[0].pdispVal, "MaxTime"), u"20240101120000");
    EXPECT_EQ(Text(contacts[0].pdispVal, "msgType"), u"1");
    EXPECT_EQ(Text(contacts[0].pdispVal, "MsgContent"), u"hello");
    EXPECT_EQ(first[1].vt, VT_I4);
    EXPECT_EQ(first[1].lVal, 0);
    const std::vector<VARIANT>& empty = page->calls[1];
    EXPECT_EQ(empty[0].vt, VT_I4);
    EXPECT_EQ(empty[0].lVal, 0);
    EXPECT_EQ(empty[1].lVal, 3);
}

TEST_F(ResultDelivery, ContactTypesCarryTheirFakeFlagAsEtag)
{
    PageCallback* page = Store("contact", "onListContactOrTypeByUserId");
    FromSdkThread([] {
        tagGroupGetListRet ret;
        ret.error_code = 0;
        // The second value, 1, is the flag that reaches the page as etag "1", and 12 becomes the
        // text "12" in typeTotal. The last value, "2024", is not looked at below.
        ret.groups.push_back({"g1", 1, 12, "u1", "家人", "2024"});
        mossel::ListContactTypeCallback(0, ret);
    });
    ASSERT_TRUE(PumpCalls(page, 1));
    IDispatch* result = page->calls[0][1].pdispVal;
    EXPECT_EQ(Text(result, "result"), u"0");
    EXPECT_EQ(Text(result, "ver"), u"");
    const std::vector<VARIANT> types = List(result, "dataList");
    ASSERT_EQ(types.size(), 1u);
    IDispatch* type = types[0].pdispVal;
    EXPECT_EQ(Text(type, "typeId"), u"g1");
    EXPECT_EQ(Text(type, "userId"), u"u1");
    EXPECT_EQ(Text(type, "typeName"), u"家人");
    EXPECT_EQ(Text(type, "typeTotal"), u"12");
    EXPECT_EQ(Text(type, "etag"), u"1");
    EXPECT_EQ(Text(type, "status"), u"");
    // ListContactTypeCallback and ListContactCallback share one page property. This one fills
    // dataList and leaves listFriend as VT_EMPTY, not as an empty array, which is how the page can
    // tell them apart.
    EXPECT_EQ(Prop(result, "listFriend").vt, VT_EMPTY) << "a list never filled";
}

TEST_F(ResultDelivery, ContactsAreNamedFromTheirNamePartsThenNameThenNickName)
{
    PageCallback* page = Store("contact", "onListContactOrTypeByUserId");
    FromSdkThread([] {
        tagItemGetListRet ret;
        ret.error_code = 0;
        tagItemInfo item;
        item.contactId = "1";
        item.familyName = "A";
        item.givenName = "B";
        item.name = "ignored";
        item.mobile = {"13800000000"};
        ret.items.push_back(item);
        // Resetting the whole record keeps the name parts and the mobile number of one contact
        // from leaking into the next, which would change the name chosen for it.
        item = {};
        item.contactId = "2";
        item.name = "Name";
        item.nickName = "Nick";
        item.groups = {4, 9};
        ret.items.push_back(item);
        item = {};
        item.contactId = "3";
        item.nickName = "Nick";
        ret.items.push_back(item);
        mossel::ListContactCallback(0, ret);
    });
    ASSERT_TRUE(PumpCalls(page, 1));
    const std::vector<VARIANT> people = List(page->calls[0][1].pdispVal, "listFriend");
    ASSERT_EQ(people.size(), 3u);
    // Name parts win over name: "A" and "B" are joined without a space, and "ignored" is not used.
    // The second contact has no parts and takes name before nickName; the third has only nickName.
    EXPECT_EQ(Text(people[0].pdispVal, "friendName"), u"AB");
    EXPECT_EQ(Text(people[1].pdispVal, "friendName"), u"Name");
    EXPECT_EQ(Text(people[2].pdispVal, "friendName"), u"Nick");
    // A contact in no group gets a list of one integer 0, whereas an empty email list has no
    // elements at all.
    const std::vector<VARIANT> noGroups = List(people[0].pdispVal, "typeIdList");
    ASSERT_EQ(noGroups.size(), 1u);
    EXPECT_EQ(noGroups[0].vt, VT_I4);
    EXPECT_EQ(noGroups[0].lVal, 0);
    const std::vector<VARIANT> groups = List(people[1].pdispVal, "typeIdList");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].lVal, 9);
    const std::vector<VARIANT> mobile = List(people[0].pdispVal, "mobile");
    ASSERT_EQ(mobile.size(), 1u);
    EXPECT_EQ(plat::BStrView(mobile[0].bstrVal), u"13800000000");
    EXPECT_TRUE(List(people[0].pdispVal, "email").empty());
}

// The results whose page sees only the code, and the backup's and the HTTP reply's.
TEST_F(ResultDelivery, CodeOnlyResultsTheBackupAndTheHttpReply)
{
    struct Case
    {
        // A short name as Index takes it.
        const char* service;
        const char* property;
        // The completion to run on the SDK thread. It is wrapped in a function because the
        // routines take different records, and logout takes none.
        std::function<void()> complete;
        int code;
    };
    const Case cases[] = {
        {"catalog", "onVirtualRemove", [] { mossel::VirtualRemoveCallback(-2, MgtVirDirInfoRsp{}); }, -2},
        {"message", "onDelUniMsg", [] { mossel::DelUniMsgCallback(0, tagDelCatalogMsgRet{}); }, 0},
        {"message", "onSetMsgStatus", [] { mossel::SetMsgStatusCallback(200000004, tagSetMsgStatusRet{}); },
         200000004},
        {"login", "onLogout", [] { mossel::LogoutCallback(0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        PageCallback* page = Store(c.service, c.property);
        FromSdkThread(c.complete);
        ASSERT_TRUE(PumpCalls(page, 1));
        // Exactly one argument: the routines that take a record must not pass an object on to the
        // page.
        ASSERT_EQ(page->calls[0].size(), 1u);
        EXPECT_EQ(page->calls[0][0].lVal, c.code);
    }

    PageCallback* backup = Store("message", "onAddUniMsg");
    PageCallback* http = Store("networking", "onSendHttpRequest");
    FromSdkThread([] {
        tagAddMsgRet ret;
        ret.msgID = "m9";
        // Sizes are read like the other counts: "10" gives 10, " 20" gives 20 and "x", having no
        // digits, gives 0.
        ret.diskInfo = {"10", " 20", "x"};
        mossel::AddUniMsgCallback(0, ret);
        mossel::SendHttpRequestCallback(-10, "7");
    });
    // The HTTP reply was posted after the backup's result, so its arrival proves that the backup's
    // has been handled too. The next line can then demand exactly one call without waiting.
    ASSERT_TRUE(PumpCalls(http, 1));
    ASSERT_EQ(backup->calls.size(), 1u);
    IDispatch* added = backup->calls[0][1].pdispVal;
    EXPECT_EQ(Text(added, "msgID"), u"m9");
    IDispatch* disk = Child(added, "diskInfo");
    EXPECT_EQ(Number(disk, "cSize"), 10);
    EXPECT_EQ(Number(disk, "oSize"), 20);
    EXPECT_EQ(Number(disk, "sz"), 0);
    EXPECT_EQ(Child(added, "upld"), nullptr);
    EXPECT_EQ(http->calls[0][0].lVal, -10);
    EXPECT_EQ(plat::BStrView(http->calls[0][1].bstrVal), u"7");
}

TEST_F(ResultDelivery, ResultsFromManyThreadsArriveAndEachThreadsInPostingOrder)
{
    PageCallback* page = Store("networking", "onSendHttpRequest");
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> sdk;
    for (int t = 0; t < kThreads; ++t)
        sdk.emplace_back([t] {
            // The code carries the thread's number and the text its position, so each call the
            // page records tells where it belongs.
            for (int i = 0; i < kEach; ++i)
                mossel::SendHttpRequestCallback(t, std::to_string(i));
        });
    // With all threads joined before the first pump, all 200 results are waiting in the queue when
    // delivery begins.
    for (std::thread& thread : sdk)
        thread.join();
    ASSERT_TRUE(PumpCalls(page, kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (const auto& call : page->calls) {
        const int thread = call[0].lVal;
        // next holds, for each thread, the position due from it. Results of different threads may
        // interleave freely, but thread 2's must read "0", "1" and so on up to "49"; one lost,
        // doubled or overtaken breaks the count.
        EXPECT_EQ(plat::Utf8FromBStr(call[1].bstrVal), std::to_string(next[thread]));
        ++next[thread];
    }
}

TEST_F(ResultDelivery, ANullCallbackConsumesTheResultWithoutACall)
{
    PageCallback* page = Store("catalog", "onGetWholeCatalog");
    // Storing null replaces the callback, which the fixture keeps alive so that its record can
    // still be read at the end.
    Put(Service("catalog"), "onGetWholeCatalog", Object(nullptr));
    FromSdkThread([] { mossel::GetWholeCatalogCallback(0, Node("root", {Node("a")})); });
    // Without this, an empty record could just mean that the result had not been handled yet.
    Drain();
    EXPECT_TRUE(page->calls.empty());
}

TEST_F(ResultDelivery, TheCallbackStoredWhenTheResultArrivesGetsIt)
{
    PageCallback* before = Store("message", "onGetUniMsg");
    // The result is posted while the first callback is stored, but no events run until the second
    // has replaced it. The proxy must therefore look the callback up on delivery, not on posting.
    FromSdkThread([] { mossel::GetUniMsgCallback(0, tagGetUniMsgRet{}); });
    PageCallback* after = Store("message", "onGetUniMsg");
    ASSERT_TRUE(PumpCalls(after, 1));
    EXPECT_TRUE(before->calls.empty());
}

TEST_F(ResultDelivery, ACallbackThatStartsANewRequestGetsItsResultAfterTheCurrentOne)
{
    PageCallback* page = Store("networking", "onSendHttpRequest");
    page->onCall = [page] {
        // Runs inside Invoke after the call has been recorded, so the size is 1 during the first
        // call. The test stops the second call from posting a third, which would go on without
        // end.
        if (page->calls.size() == 1)
            mossel::SendHttpRequestCallback(0, "second");
    };
    FromSdkThread([] { mossel::SendHttpRequestCallback(0, "first"); });
    ASSERT_TRUE(PumpCalls(page, 2));
    EXPECT_EQ(plat::BStrView(page->calls[1][1].bstrVal), u"second");
}

// LeakSanitizer (the sanitized suite) checks that the dropped records are freed.
TEST_F(ResultDelivery, AResultAfterExitInstanceIsDroppedAndOneQueuedBeforeIsFreed)
{
    PageCallback* page = Store("catalog", "onGetWholeCatalog");
    // Posted but not pumped, so this result is still in the queue when the proxy exits.
    FromSdkThread([] { mossel::GetWholeCatalogCallback(0, Node("queued", {Node("a")})); });
    mossel::ExitUICallProxy();
    // With no proxy running, posting reports false. The record is handed over as a unique_ptr, so
    // the caller has nothing left to free.
    EXPECT_FALSE(mossel::PostUIMessage(mossel::kMsgGetUniMsg, 0,
                                       std::make_unique<mossel::CRecordCopy<tagGetUniMsgRet>>(tagGetUniMsgRet{})));
    FromSdkThread([] { mossel::GetWholeCatalogCallback(0, Node("late")); });
    // Gives an event that outlived the proxy the chance to be delivered, so that the check below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->calls.empty());

    // A new run is needed for Drain, whose own result must get through. The page's callback was
    // not taken out of its property by the test, so a leftover result would show up there.
    ASSERT_EQ(mossel::InitUICallProxy(VARIANT_TRUE), 1);
    Drain();
    EXPECT_TRUE(page->calls.empty()) << "nothing of the last run is delivered in the next";
}

TEST_F(ResultDelivery, ASecondInitInstanceKeepsTheFirstProxy)
{
    PageCallback* page = Store("networking", "onSendHttpRequest");
    FromSdkThread([] { mossel::SendHttpRequestCallback(0, "queued"); });
    // SetUp started the proxy with VARIANT_TRUE. This second call succeeds but must change neither
    // the flag nor the queue, which holds a result at this moment.
    EXPECT_EQ(mossel::InitUICallProxy(VARIANT_FALSE), 1);
    EXPECT_TRUE(mossel::Standalone()) << "the first run's flag stays";
    ASSERT_TRUE(PumpCalls(page, 1)) << "the queued result was not lost";
}

TEST_F(ResultDelivery, TheProxyHandlesNoOtherNumber)
{
    // An unknown number is answered with false, and the null record that comes with it is
    // harmless.
    EXPECT_FALSE(mossel::ProcessWindowMessage(1029, 0, nullptr));
    EXPECT_FALSE(mossel::ProcessWindowMessage(1224, 0, nullptr));
}

} // namespace

namespace {

// A class whose registration is gone cannot be made: the page still hears of its result.
class ResultDeliveryWithoutAClass : public ResultDelivery
{
protected:
    // Removes the class's key with all below it, so the module can no longer create the class. The
    // tests call it before they post, so the class is gone whenever the module comes to make the
    // object.
    static void Unregister(const CLSID& clsid)
    {
        plat::RegKey classes;
        ASSERT_EQ(classes.Open(plat::RegHive::LocalMachine, "Software\\Classes\\CLSID"), plat::kErrorSuccess);
        ASSERT_EQ(classes.DeleteTree(plat::GuidToString(clsid)), plat::kErrorSuccess);
    }
};

TEST_F(ResultDeliveryWithoutAClass, AnObjectThatCannotBeMadeIsLeftOutAndNeverUsed)
{
    PageCallback* list = Store("message", "onGetUniMsg");
    PageCallback* one = Store("message", "onGetUniMsgByID");
    // Two classes at different depths: the parts inside a message, and the detail object that
    // wraps a whole message.
    Unregister(CLSID_XMsgCtn);
    Unregister(CLSID_XUniMsgDtl);
    FromSdkThread([] {
        tagGetUniMsgRet ret;
        ret.count = "1";
        ret.msgLst = {Message("m1")};
        mossel::GetUniMsgCallback(0, ret);
        tagGetUniMsgByIDRet byId;
        byId.uniMsg = Message("m2");
        mossel::GetUniMsgByIDCallback(0, byId);
    });
    // The list was posted first, so once the second result has arrived the first has been handled
    // as well.
    ASSERT_TRUE(PumpCalls(one, 1));
    ASSERT_EQ(list->calls.size(), 1u);
    const std::vector<VARIANT> msgs = List(list->calls[0][1].pdispVal, "msgLst");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(Text(msgs[0].pdispVal, "msgID"), u"m1");
    // The message survives with an array of no elements: its two parts are left out, not put in as
    // nulls.
    EXPECT_TRUE(List(msgs[0].pdispVal, "ctnLst").empty()) << "the parts could not be made";
    EXPECT_EQ(Child(one->calls[0][1].pdispVal, "uniMsgDtlWithAtt"), nullptr) << "the detail could not be made";
}

TEST_F(ResultDeliveryWithoutAClass, AResultObjectThatCannotBeMadeArrivesAsNull)
{
    PageCallback* page = Store("catalog", "onLs");
    Unregister(CLSID_XGetDiskResult);
    FromSdkThread([] { mossel::LsCallback(5, tagGetDiskRet{}); });
    ASSERT_TRUE(PumpCalls(page, 1));
    EXPECT_EQ(page->calls[0][0].lVal, 5);
    // The argument keeps its object type and is null, so the page still gets two arguments and can
    // read the code.
    EXPECT_EQ(page->calls[0][1].vt, VT_DISPATCH);
    EXPECT_EQ(page->calls[0][1].pdispVal, nullptr);
}

TEST_F(ResultDeliveryWithoutAClass, AServiceThatCannotBeMadeFailsInitInstanceAndALaterOneMakesTheRest)
{
    // The proxy from SetUp has to go first, since starting it again while it runs would not begin
    // a new run.
    mossel::ExitUICallProxy();
    Unregister(CLSID_XConfig);
    // 0 reports the failed service, yet the proxy is running afterwards, as the delivery below
    // shows.
    EXPECT_EQ(mossel::InitUICallProxy(VARIANT_TRUE), 0);
    PageCallback* page = Store("networking", "onSendHttpRequest");
    FromSdkThread([] { mossel::SendHttpRequestCallback(0, "kept"); });
    ASSERT_TRUE(PumpCalls(page, 1)) << "the proxy and the services already made stay";
    // Registering the module again brings back the removed class, so the next start can make what
    // was missing and return 1.
    ASSERT_EQ(mosseltest::Export<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
    EXPECT_EQ(mossel::InitUICallProxy(VARIANT_TRUE), 1);
}

} // namespace
