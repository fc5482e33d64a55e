// XMessage's and XContact's checks of the page's VARIANTs and objects, through the module as a page
// calls it: what is not the object or list a method needs is refused with E_INVALIDARG and retVal -1
// before anything reaches the SDK; what is is passed on (S_OK, whatever the SDK then answers).
#include "MosselFixture.h"

#include "platform/com/SafeArray.h"

#include <functional>

namespace {

// Builds page-style arguments and calls the two services through the registered module, so a test
// can nest values, arrays and messages inline without cleaning up after itself. SetUp gets both
// services. Objects made by Value are kept in m_objects and released in TearDown, ahead of the
// base class's own; arrays made by Array are kept in m_arrays and cleared in the destructor, which
// googletest runs after TearDown. The VARIANTs handed to a test are borrowed views of these, so a
// test must not clear them. Tests plant 99 in retVal to tell an answer from a value left alone.
class ServiceInputs : public mosseltest::RegisteredMossel
{
protected:
    void SetUp() override
    {
        RegisteredMossel::SetUp();
        m_message = Service<IXMessage>("mossel.XMessage.1");
        m_contact = Service<IXContact>("mossel.XContact.1");
        ASSERT_TRUE(m_message && m_contact);
    }
    void TearDown() override
    {
        // Gives back the reference from Create. An array that took the object as an element holds
        // a reference of its own, because SafeArrayPutElement copies the VARIANT.
        for (IUnknown* object : m_objects)
            object->Release();
        m_message->Release();
        m_contact->Release();
        RegisteredMossel::TearDown();
    }
    template <typename I> I* Service(const char* progId)
    {
        IDispatch* object = Create(progId);
        // The IDispatch is released below, so the pointer from As must carry its own reference,
        // the one TearDown gives back. A failed creation yields null, which SetUp's assertion
        // catches.
        I* service = object ? As<I>(object) : nullptr;
        if (object)
            object->Release();
        return service;
    }
    IDispatch* Value(const char* progId)
    {
        IDispatch* object = Create(progId);
        // The fixture keeps the creation reference, so the caller uses the returned pointer
        // without releasing it.
        m_objects.push_back(object);
        return object;
    }
    static VARIANT Number(LONG n)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = n;
        return v;
    }
    static VARIANT Object(IDispatch* object)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        // Stored without AddRef: the VARIANT borrows the object, and clearing it would take a
        // reference that m_objects still counts.
        v.pdispVal = object;
        return v;
    }
    // A script array of the elements (copies); the caller's VARIANT holds it until m_arrays go.
    VARIANT Array(std::vector<VARIANT> elements)
    {
        // The lower bound is 0, so the loop index below serves both the vector and the SAFEARRAY.
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
        for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i)
            SafeArrayPutElement(array, &i, &elements[i]);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_ARRAY | VT_VARIANT;
        v.parray = array;
        // A plain copy: the kept VARIANT and the returned one name the same SAFEARRAY, and the
        // destructor clears the kept one. Clearing the returned one as well would free the array
        // twice.
        m_arrays.push_back(v);
        return v;
    }
    ~ServiceInputs() override
    {
        // Frees each array with its elements, which drops the object references and string copies
        // they hold.
        for (VARIANT& v : m_arrays)
            VariantClear(&v);
    }
    // A message whose ctnLst is parts.
    VARIANT Message(const VARIANT& parts)
    {
        IDispatch* msg = Value("mossel.XUniMsg.1");
        // The put has to succeed even when parts is a text or a list of numbers, so that the
        // refusal under test comes from the service method and not from the message object.
        EXPECT_EQ(Put(msg, "ctnLst", parts), S_OK);
        return Object(msg);
    }

    IXMessage* m_message = nullptr;
    IXContact* m_contact = nullptr;
    std::vector<IUnknown*> m_objects;
    std::vector<VARIANT> m_arrays;
};

TEST_F(ServiceInputs, MessageArgumentsOfTheWrongKindAreRefusedBeforeTheSdk)
{
    // Refused as the message itself, yet accepted as a message's parts or as a catalog list, where
    // it stands for none.
    VARIANT empty;
    VariantInit(&empty);
    VARIANT text;
    VariantInit(&text);
    plat::CBStr id(std::string_view("m1"));
    text.vt = VT_BSTR;
    // Borrows the string of id, which must outlive text; text is therefore not cleared.
    // Array({text}) makes its own copy.
    text.bstrVal = id.Get();
    IDispatch* part = Value("mossel.XMsgCtn.1");
    // Also a valid IDispatch, so its refusal as a part has to rest on what kind of object it is,
    // not on VT_DISPATCH alone.
    IDispatch* notAPart = Value("mossel.XUniMsg.1");
    const plat::CBStr account(std::string_view("13800138000"));

    struct Case
    {
        const char* what;
        // Arguments are built when the loop makes the call, so the objects and arrays of a case do
        // not exist before its turn.
        std::function<HRESULT(LONG*)> call;
        bool refused;
    };
    const Case cases[] = {
        {"a number as the message", [&](LONG* r) { return m_message->addUniMsg(Number(5), 0, r); }, true},
        {"an empty message", [&](LONG* r) { return m_message->addUniMsg(empty, 0, r); }, true},
        {"a number among the parts",
         [&](LONG* r) { return m_message->addUniMsg(Message(Array({Number(7)})), 0, r); }, true},
        {"a message among the parts",
         [&](LONG* r) { return m_message->addUniMsg(Message(Array({Object(notAPart)})), 0, r); }, true},
        {"a text as the parts", [&](LONG* r) { return m_message->addUniMsg(Message(text), 0, r); }, true},
        {"catalog IDs as a number",
         [&](LONG* r) { return m_message->delUniMsg(account.Get(), Number(1), empty, r); }, true},
        {"an object among the message IDs",
         [&](LONG* r) { return m_message->delUniMsg(account.Get(), empty, Array({Object(part)}), r); }, true},
        {"message IDs as a text",
         [&](LONG* r) { return m_message->setMsgStatus(account.Get(), text, 1, 0, 0, 0, r); }, true},
        {"a message with parts",
         [&](LONG* r) { return m_message->addUniMsg(Message(Array({Object(part)})), 0, r); }, false},
        {"a message without parts", [&](LONG* r) { return m_message->addUniMsg(Message(empty), 0, r); },
         false},
        {"no catalogs and one message",
         [&](LONG* r) { return m_message->delUniMsg(account.Get(), empty, Array({text}), r); }, false},
    };
    for (const Case& c : cases) {
        // Neither the -1 of a refusal nor a value the accepted calls may leave in place, so it
        // shows whether the method wrote an answer.
        LONG retVal = 99;
        const HRESULT hr = c.call(&retVal);
        if (c.refused) {
            EXPECT_EQ(hr, E_INVALIDARG) << c.what;
            EXPECT_EQ(retVal, -1) << c.what;
        } else {
            EXPECT_EQ(hr, S_OK) << c.what;
            EXPECT_NE(retVal, 99) << c.what;
        }
    }
}

TEST_F(ServiceInputs, AnMmsFileTheParserRefusesLeavesTheAnswerEmpty)
{
    // The test writes no such file. The failure shows in the untouched kind of the answer, not in
    // the HRESULT.
    const plat::CBStr path(std::string_view(m_dir.File("missing.mms")));
    VARIANT answer;
    VariantInit(&answer);
    EXPECT_EQ(m_message->parseMMS(path.Get(), &answer), S_OK);
    EXPECT_EQ(answer.vt, VT_EMPTY);
}

TEST_F(ServiceInputs, ContactRequestsOfTheWrongKindAndTheEditsThatAreNotOffered)
{
    const plat::CBStr contacts(std::string_view("listContactByUserId"));
    const plat::CBStr other(std::string_view("listSomethingElse"));
    LONG retVal = 99;
    // No cache (no account): a query that is no query object is refused before the account check.
    EXPECT_EQ(
        m_contact->listContactOrTypeByUserId(nullptr, nullptr, nullptr, contacts.Get(), nullptr, &retVal),
        E_INVALIDARG);
    EXPECT_EQ(retVal, -1);
    retVal = 99;
    EXPECT_EQ(m_contact->listContactOrTypeByUserId(nullptr, nullptr, nullptr, contacts.Get(),
                                                   Value("mossel.XUniMsg.1"), &retVal),
              E_INVALIDARG);
    IDispatch* query = Value("mossel.XContactOrTypeQueryString.1");
    // The right kind of object this time, but with a number where the list of IDs belongs; the put
    // itself takes it.
    ASSERT_EQ(Put(query, "contactIdList", Number(3)), S_OK);
    EXPECT_EQ(m_contact->listContactOrTypeByUserId(nullptr, nullptr, nullptr, contacts.Get(), query, &retVal),
              E_INVALIDARG);
    // Another action: -1 at once.
    retVal = 99;
    // The same query with its bad list gets S_OK here, so the action is decided before
    // contactIdList is looked at.
    EXPECT_EQ(m_contact->listContactOrTypeByUserId(nullptr, nullptr, nullptr, other.Get(), query, &retVal),
              S_OK);
    EXPECT_EQ(retVal, -1);
    // The edits answer S_OK and leave retVal as it was.
    VARIANT empty;
    VariantInit(&empty);
    retVal = 99;
    // An empty VARIANT here and a null pointer for the deletion still get S_OK: these three do not
    // check their input as the listing does.
    EXPECT_EQ(m_contact->updateContactInfo(empty, &retVal), S_OK);
    EXPECT_EQ(m_contact->addContactInfo(empty, &retVal), S_OK);
    EXPECT_EQ(m_contact->delContactInfo(nullptr, &retVal), S_OK);
    EXPECT_EQ(retVal, 99);
}

} // namespace
