// Script arguments as requests take them: ID lists from script arrays (strings, whole numbers, and
// the values that are no IDs), and the save dialog's filter in Qt's form.
#include "MosselFixture.h"

#include "automation/SaveDialog.h"
#include "automation/ScriptArgs.h"
#include "platform/com/SafeArray.h"

#include <functional>

namespace {

// A script array of the elements (taken over), lower bound first.
VARIANT Array(std::vector<VARIANT> elements, LONG lower = 0)
{
    VARIANT list;
    VariantInit(&list);
    list.vt = VT_ARRAY | VT_VARIANT;
    // lower shifts only the indexes a script would use: two elements from 5 are numbered 5 and 6.
    list.parray = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<ULONG>(elements.size()));
    void* data = nullptr;
    SafeArrayAccessData(list.parray, &data);
    // The data pointer starts at the first element whatever the lower bound, so i counts from 0.
    // Elements are moved in bitwise and belong to the array from then on; clearing the list frees
    // them.
    for (size_t i = 0; i < elements.size(); ++i)
        static_cast<VARIANT*>(data)[i] = elements[i];
    SafeArrayUnaccessData(list.parray);
    return list;
}

VARIANT Text(const char* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The new BSTR belongs to the VARIANT, so whoever holds that must clear it, or hand it to
    // Array.
    v.bstrVal = plat::BStrFromUtf8(text);
    return v;
}

VARIANT I4(LONG n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

VARIANT R8(double d)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

// Sets the type alone, for values that are to be refused whatever they hold.
VARIANT Of(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

TEST(ScriptArgs, IdListsTakeStringsAndWholeNumbersAndRefuseAnythingElse)
{
    struct Case
    {
        const char* name;
        // A function, so that each case's list is built only when its turn comes and is cleared in
        // the same round.
        std::function<VARIANT()> list;
        HRESULT hr;
        std::vector<std::string> ids;
    };
    // 1e12 does not fit 32 bits and must come out as plain digits without an exponent. In the
    // fraction case "a" is valid and comes first, yet the result must be empty: one bad element
    // refuses the whole list.
    const Case cases[] = {
        {"strings in order", [] { return Array({Text("a"), Text("b")}); }, S_OK, {"a", "b"}},
        {"lower bound 5", [] { return Array({Text("x"), Text("y")}, 5); }, S_OK, {"x", "y"}},
        {"empty array", [] { return Array({}); }, S_OK, {}},
        {"numbers as decimal text", [] { return Array({I4(-42), R8(1e12), Text("c")}); }, S_OK,
         {"-42", "1000000000000", "c"}},
        {"a fraction", [] { return Array({Text("a"), R8(1.5)}); }, E_INVALIDARG, {}},
        {"an object", [] { return Array({Of(VT_DISPATCH)}); }, E_INVALIDARG, {}},
        {"a null", [] { return Array({Of(VT_NULL)}); }, E_INVALIDARG, {}},
        {"a string, no array", [] { return Text("a"); }, E_INVALIDARG, {}},
        {"a number, no array", [] { return I4(3); }, E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        VARIANT list = c.list();
        // The old entry shows that the output is replaced on success and emptied on refusal, never
        // added to.
        std::vector<std::string> ids{"left over"};
        EXPECT_EQ(mossel::ReadIdList(list, ids), c.hr) << c.name;
        EXPECT_EQ(ids, c.ids) << c.name;
        VariantClear(&list);
    }
}

TEST(ScriptArgs, TheSystemsFilterBecomesQtsNameFilters)
{
    struct Case
    {
        std::u16string filter;
        std::u16string qt;
    };
    using namespace std::string_literals;
    // Descriptions and patterns alternate, each ended by a null; the s suffix keeps those nulls in
    // the string. Semicolons between patterns become spaces, and pairs are joined by ";;". A
    // description without patterns yields nothing, and an empty pattern text ends the list, so
    // "All" after it is not reached.
    const Case cases[] = {
        {u"Text files\0*.txt;*.log\0All\0*.*\0\0"s, u"Text files (*.txt *.log);;All (*.*)"},
        {u"CSV (*.csv)\0*.csv\0"s, u"CSV (*.csv) (*.csv)"},
        {u"Only a description\0"s, u""},
        {u"No patterns\0\0All\0*.*\0\0"s, u""},
        {u""s, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mossel::QtNameFilters(c.filter), c.qt);
}

class CatalogArgs : public mosseltest::RegisteredMossel
{
};

// virtualRemove refuses a list that is no ID list, in either place, before any request is made.
TEST_F(CatalogArgs, VirtualRemoveRefusesAListThatIsNoIdList)
{
    IDispatch* object = Create("mossel.XCatalog.1");
    ASSERT_NE(object, nullptr);
    // As must give a reference of its own, because object is released on the next line while
    // catalog is used to the end.
    IXCatalog* catalog = As<IXCatalog>(object);
    object->Release();
    ASSERT_NE(catalog, nullptr);
    plat::CBStr account(std::string_view("13800138000"));
    plat::CBStr bin(std::string_view("00019700101000000054"));
    // Round 0 puts the bad list in the first place, round 1 in the second, each time with a valid
    // list in the other.
    for (int bad = 0; bad < 2; ++bad) {
        VARIANT good = Array({Text("a")});
        VARIANT wrong = Array({Of(VT_DISPATCH)});
        // A refused call must leave the caller's result alone, so 99 has to survive.
        LONG result = 99;
        EXPECT_EQ(catalog->virtualRemove(account.Get(), bin.Get(), bad == 0 ? wrong : good, bad == 0 ? good : wrong,
                                         2, &result),
                  E_INVALIDARG);
        EXPECT_EQ(result, 99);
        // The same again with a bare string, which is no array at all, and an empty VARIANT in the
        // other place.
        VARIANT text = Text("a");
        EXPECT_EQ(catalog->virtualRemove(account.Get(), bin.Get(), bad == 0 ? text : Of(VT_EMPTY),
                                         bad == 0 ? Of(VT_EMPTY) : text, 2, &result),
                  E_INVALIDARG);
        VariantClear(&text);
        VariantClear(&good);
        VariantClear(&wrong);
    }
    catalog->Release();
}

} // namespace
