// Mossel's objects as a script host makes and uses them (by ProgID through the registry store, then by
// name through IDispatch or through their interfaces): singleton services and value objects, the module
// lock DllCanUnloadNow reports, aggregation, and the accessor rules of the value objects.
#include "MosselFixture.h"

#include "platform/com/SafeArray.h"

using namespace mosseltest;
using plat::CBStr;
using plat::CVariant;

namespace {

// COM promises one IUnknown pointer per object, whichever interface the query starts from, so two
// results are equal exactly when both arguments are the same object. The reference is given back
// before the return, so the result serves for comparing only and must not outlive the caller's own
// reference.
IUnknown* Identity(IUnknown* object)
{
    IUnknown* unknown = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    return unknown;
}

// AddRef followed by Release leaves the object as it was and yields its count: 1 goes to 2, and
// Release answers 1. Tests compare the number with a base taken earlier from the same kind of
// object, never with a fixed value.
ULONG CountOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// A list as a script hands it over: VT_ARRAY | VT_VARIANT, each element an object.
void MakeList(CVariant& list, std::initializer_list<IDispatch*> items)
{
    // The variant must already be initialised: whatever it held is freed here, before its fields
    // are overwritten.
    VariantClear(&list);
    list.vt = VT_ARRAY | VT_VARIANT;
    list.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    LONG i = 0;
    for (IDispatch* item : items) {
        VARIANT element;
        VariantInit(&element);
        // The element only borrows the item. SafeArrayPutElement stores a copy with its own
        // reference, so the element is not cleared afterwards and the caller still releases its
        // own reference.
        element.vt = VT_DISPATCH;
        element.pdispVal = item;
        SafeArrayPutElement(list.parray, &i, &element);
        ++i;
    }
}

// Reads the array's storage in place, so the pointer is good only while the list lives, and only
// for a VT_ARRAY | VT_VARIANT list. The elements stay the array's: nothing here adds a reference.
VARIANT* Elements(const VARIANT& list)
{
    return static_cast<VARIANT*>(list.parray->pvData);
}

using MosselObjects = RegisteredMossel;

TEST_F(MosselObjects, ServicesAreSingletonsAndValueObjectsAreNew)
{
    IDispatch* catalog1 = Create("mossel.XCatalog.1");
    IDispatch* catalog2 = Create("mossel.XCatalog");
    IDispatch* file1 = Create("mossel.XFileInfo.1");
    IDispatch* file2 = Create("mossel.XFileInfo.1");
    ASSERT_TRUE(catalog1 && catalog2 && file1 && file2);
    // The ProgID with and without a version must lead to the same singleton.
    EXPECT_EQ(Identity(catalog1), Identity(catalog2));
    EXPECT_NE(Identity(file1), Identity(file2));

    const auto canUnload = Export<DllCanUnloadNowFn>("DllCanUnloadNow");
    EXPECT_EQ(canUnload(), S_FALSE) << "objects held by the page";
    // file2 is left out on purpose: one remaining value object must be enough to keep the module
    // in use.
    for (IDispatch* object : {catalog1, catalog2, file1})
        object->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "a value object still lives";
    file2->Release();
    // The module's own cached objects must not count as use, or it would report S_FALSE for good
    // once a service had been created.
    EXPECT_EQ(canUnload(), S_OK) << "only the cached singleton and class objects are left";

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_XFileInfo, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(canUnload(), S_FALSE) << "a class object held from outside";
    // The lock is taken while the class object is held and must outlast its release. The next
    // S_FALSE can therefore come only from LockServer, as no outside reference is left.
    factory->LockServer(1);
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "LockServer";
    // The earlier pointer was released, so the class object is fetched again to undo the lock.
    // Each LockServer(1) needs one LockServer(0) before the module reports S_OK.
    ASSERT_EQ(CoGetClassObject(CLSID_XFileInfo, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(0);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);

    IUnknown* unknown = nullptr;
    // An interface id is passed as the class id, which names no class of the module.
    EXPECT_EQ(Export<DllGetClassObjectFn>("DllGetClassObject")(IID_IClassFactory, IID_IClassFactory,
                                                               reinterpret_cast<void**>(&unknown)),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(MosselObjects, AggregationIsRefusedByMessageContactAndTheServices)
{
    IDispatch* outer = Create("mossel.XAltDiskInfo.1"); // stands for any outer object
    ASSERT_NE(outer, nullptr);
    struct Case
    {
        const CLSID& clsid;
        HRESULT hr;
    };
    const Case cases[] = {{CLSID_XMessageContact, CLASS_E_NOAGGREGATION},
                          {CLSID_XCatalog, CLASS_E_NOAGGREGATION},
                          {CLSID_XFileInfo, S_OK},
                          {CLSID_XUniMsg, S_OK}};
    for (const Case& c : cases) {
        // The pointer starts out non-null, holding its own address, so the null check after a
        // refused call proves that the call itself wrote null.
        IUnknown* inner = reinterpret_cast<IUnknown*>(&inner);
        // COM allows an aggregated object to be asked for IID_IUnknown only, as the outer object
        // needs the inner one's own IUnknown to control its lifetime.
        EXPECT_EQ(CoCreateInstance(c.clsid, outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&inner)), c.hr)
            << plat::GuidToString(c.clsid);
        // Releasing that inner IUnknown ends the inner object while the outer one still lives.
        if (SUCCEEDED(c.hr))
            inner->Release();
        else
            EXPECT_EQ(inner, nullptr);
    }
    outer->Release();
}

TEST_F(MosselObjects, ANewValueObjectReadsEmpty)
{
    IDispatch* file = Create("mossel.XFileInfo.1");
    IDispatch* result = Create("mossel.XAddMsgRt.1");
    ASSERT_TRUE(file && result);
    struct Case
    {
        IDispatch* object;
        const char* name;
        VARTYPE vt;
    };
    const Case cases[] = {{file, "contentID", VT_BSTR},      {file, "contentSize", VT_I4},
                          {file, "isShared", VT_BOOL},       {file, "contentTAGList", VT_EMPTY},
                          {result, "diskInfo", VT_DISPATCH}, {result, "upld", VT_DISPATCH}};
    for (const Case& c : cases) {
        CVariant value;
        ASSERT_EQ(Get(c.object, c.name, &value), S_OK) << c.name;
        EXPECT_EQ(value.vt, c.vt) << c.name;
        // byref shares its storage with the string, number, flag and object members, so one
        // comparison covers each type in the table. It also requires the bytes beyond a 4-byte
        // LONG or a 2-byte BOOL to be zero.
        EXPECT_EQ(value.byref, nullptr) << c.name << ": null string, 0, false, no object";
    }
    file->Release();
    result->Release();
}

TEST_F(MosselObjects, StringsAreCopiedUpToTheirFirstNul)
{
    IDispatch* object = Create("mossel.XCatalogInfo.1");
    ASSERT_NE(object, nullptr);
    IXCatalogInfo* info = As<IXCatalogInfo>(object);

    const char16_t raw[] = u"ab\0cd";
    // The explicit length 5 puts a, b, NUL, c, d into the string. Without it the view would end at
    // the NUL and the test could not tell where the property cuts.
    CBStr withNul(std::u16string_view(raw, 5));
    ASSERT_EQ(info->put_catalogName(withNul.Get()), S_OK);
    CBStr read;
    ASSERT_EQ(info->get_catalogName(read.Out()), S_OK);
    EXPECT_EQ(read.View(), u"ab");
    // Both strings are alive at this point, so different addresses really mean different
    // allocations.
    EXPECT_NE(read.Get(), withNul.Get()) << "a copy, not the caller's string";

    CBStr again;
    ASSERT_EQ(info->get_catalogName(again.Out()), S_OK);
    EXPECT_NE(again.Get(), read.Get()) << "every get hands out a new string";

    // An empty string and a null one are different values here, and the property has to keep them
    // apart in both directions.
    CBStr empty(std::u16string_view(u""));
    ASSERT_EQ(info->put_catalogID(empty.Get()), S_OK);
    CBStr id;
    ASSERT_EQ(info->get_catalogID(id.Out()), S_OK);
    EXPECT_NE(id.Get(), nullptr) << "an empty string stays an empty, non-null string";
    ASSERT_EQ(info->put_catalogID(nullptr), S_OK);
    ASSERT_EQ(info->get_catalogID(id.Out()), S_OK);
    EXPECT_EQ(id.Get(), nullptr);
    EXPECT_EQ(info->get_catalogID(nullptr), S_OK) << "a null out-pointer is ignored";

    // By name, as a script writes and reads it; the help string's spelling does not matter.
    CBStr folder(std::u16string_view(u"云盘"));
    // A plain VARIANT is used because folder owns the string; a variant that cleared itself would
    // free it a second time.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = folder.Get();
    ASSERT_EQ(Put(object, "PARENTCATALOGID", text), S_OK);
    CVariant back;
    ASSERT_EQ(Get(object, "parentCatalogID", &back), S_OK);
    EXPECT_EQ(plat::BStrView(back.bstrVal), u"云盘");
    // A BOOL keeps any 16-bit value.
    VARIANT flag;
    VariantInit(&flag);
    flag.vt = VT_BOOL;
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so reading 7 back shows that the value
    // is not normalised on the way.
    flag.boolVal = 7;
    ASSERT_EQ(Put(object, "isShared", flag), S_OK);
    VARIANT_BOOL shared = 0;
    ASSERT_EQ(info->get_isShared(&shared), S_OK);
    EXPECT_EQ(shared, 7);

    info->Release();
    object->Release();
}

TEST_F(MosselObjects, ObjectPropertiesHoldOneReference)
{
    IDispatch* detail = Create("mossel.XUniMsgDtl.1");
    IDispatch* first = Create("mossel.XUniMsg.1");
    IDispatch* second = Create("mossel.XUniMsg.1");
    ASSERT_TRUE(detail && first && second);
    IXUniMsgDtl* dtl = As<IXUniMsgDtl>(detail);
    // The base is taken before anything is stored. It also serves for second, a fresh object of
    // the same class.
    const ULONG base = CountOf(first);

    ASSERT_EQ(dtl->put_uniMsg(first), S_OK);
    ASSERT_EQ(dtl->put_uniMsg(first), S_OK);
    // Storing the same object again must take one reference and drop one. A missed release would
    // show as base + 2.
    EXPECT_EQ(CountOf(first), base + 1) << "the same object twice: one reference";

    IDispatch* read1 = nullptr;
    IDispatch* read2 = nullptr;
    ASSERT_EQ(dtl->get_uniMsg(&read1), S_OK);
    ASSERT_EQ(dtl->get_uniMsg(&read2), S_OK);
    EXPECT_EQ(read1, read2);
    // Identities are compared because the stored pointer may be a different interface of the same
    // object.
    EXPECT_EQ(Identity(read1), Identity(first));
    // Each get hands out its own reference, so both are released although the pointers are equal.
    read1->Release();
    read2->Release();

    ASSERT_EQ(dtl->put_uniMsg(second), S_OK);
    EXPECT_EQ(CountOf(first), base) << "the one held before is released";
    ASSERT_EQ(dtl->put_uniMsg(nullptr), S_OK);
    EXPECT_EQ(CountOf(second), base);
    EXPECT_EQ(dtl->get_uniMsg(nullptr), S_OK);

    // A service's callback property keeps its object the same way.
    IDispatch* catalog = Create("mossel.XCatalog.1");
    IXCatalog* service = As<IXCatalog>(catalog);
    ASSERT_EQ(service->put_onLs(first), S_OK);
    ASSERT_EQ(service->put_onLs(first), S_OK);
    EXPECT_EQ(CountOf(first), base + 1);
    // The service is a singleton that outlives the release below, so its callback has to be
    // cleared or first would stay referenced after the test.
    ASSERT_EQ(service->put_onLs(nullptr), S_OK);
    EXPECT_EQ(CountOf(first), base);
    service->Release();
    catalog->Release();

    dtl->Release();
    for (IDispatch* object : {detail, first, second})
        object->Release();
}

TEST_F(MosselObjects, ListsAreCopiedBothWaysAndShareTheirItems)
{
    IDispatch* result = Create("mossel.XGetDiskResult.1");
    IDispatch* item = Create("mossel.XFileInfo.1");
    ASSERT_TRUE(result && item);
    const ULONG base = CountOf(item);

    CVariant list;
    MakeList(list, {item});
    ASSERT_EQ(Put(result, "contentList", list), S_OK);
    // One reference belongs to the element in list and one to the copy inside result: base + 2.
    EXPECT_EQ(CountOf(item), base + 2) << "the page's array and the stored copy";

    // A later change to the page's array does not reach the stored list.
    LONG at = 0;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    // Overwriting element 0 drops the page array's reference to the item, so from here on list no
    // longer adds to its count.
    SafeArrayPutElement(list.parray, &at, &number);

    CVariant read1, read2;
    ASSERT_EQ(Get(result, "contentList", &read1), S_OK);
    ASSERT_EQ(Get(result, "contentList", &read2), S_OK);
    ASSERT_EQ(read1.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_NE(read1.parray, read2.parray) << "two independent arrays";
    ASSERT_EQ(Elements(read1)[0].vt, VT_DISPATCH);
    EXPECT_EQ(Elements(read1)[0].pdispVal, Elements(read2)[0].pdispVal) << "of the same objects";

    // A change on an item through one array is seen through the other.
    IXFileInfo* viaFirst = As<IXFileInfo>(Elements(read1)[0].pdispVal);
    viaFirst->put_contentSize(42);
    viaFirst->Release();
    LONG size = 0;
    IXFileInfo* viaSecond = As<IXFileInfo>(Elements(read2)[0].pdispVal);
    viaSecond->get_contentSize(&size);
    viaSecond->Release();
    EXPECT_EQ(size, 42);

    // Replacing an element of one array changes neither the other nor the stored list.
    SafeArrayPutElement(read1.parray, &at, &number);
    EXPECT_EQ(Elements(read2)[0].vt, VT_DISPATCH);
    CVariant read3;
    ASSERT_EQ(Get(result, "contentList", &read3), S_OK);
    EXPECT_EQ(Elements(read3)[0].vt, VT_DISPATCH);

    // An empty list stays an array of zero elements, not VT_EMPTY.
    CVariant none;
    MakeList(none, {});
    ASSERT_EQ(Put(result, "catalogList", none), S_OK);
    CVariant readNone;
    ASSERT_EQ(Get(result, "catalogList", &readNone), S_OK);
    EXPECT_EQ(readNone.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(readNone.parray->rgsabound[0].cElements, 0u);

    // The arrays are cleared by hand so that the count can be checked before their destructors
    // run. Each still held one reference except read1, whose element had been replaced by a
    // number.
    VariantClear(&read1);
    VariantClear(&read2);
    VariantClear(&read3);
    EXPECT_EQ(CountOf(item), base + 1) << "held by the stored list only";
    result->Release();
    // This was the last reference to result, so its stored list is freed and the item falls from
    // base + 1 to base.
    EXPECT_EQ(CountOf(item), base) << "releasing the result releases what it holds";
    item->Release();
}

} // namespace
