// The automation layer of the COM-like core: BSTR lengths with embedded NULs, VARIANT deep copies of
// arrays and objects, coercion of script arguments, IDispatch by name and by DISPID from registered
// type information (and its failure while the library is not registered), singleton class objects and
// aggregation with the module lock they keep.
#include "ModuleFixture.h"

#include "platform/com/AutoObject.h"
#include "platform/com/DispatchImpl.h"
#include "platform/com/SafeArray.h"
#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"

#include <algorithm>

using namespace shelltest;
using plat::CBStr;
using plat::CVariant;

namespace {

// ---- a small dual interface with a library of its own ----

struct ICalc : IDispatch
{
    using Base = IDispatch;
    static constexpr IID kIid = MakeGuid("6A1C1E1B-2F6B-4C52-9D1E-3B8A2F0C4D11");
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT get_label(BSTR* value) = 0;
    virtual HRESULT put_label(BSTR value) = 0;
    virtual HRESULT Hold(IDispatch* object, VARIANT_BOOL* held) = 0;

protected:
    ~ICalc() = default;
};

constexpr GUID kCalcLib = MakeGuid("6A1C1E1B-2F6B-4C52-9D1E-3B8A2F0C4D10");
constexpr GUID kNeverRegisteredLib = MakeGuid("6A1C1E1B-2F6B-4C52-9D1E-3B8A2F0C4D1F");

int g_constructed = 0;

template <const GUID* Lib> class CCalcT : public CAutoObject<CCalcT<Lib>, IDispatchImpl<ICalc, Lib>>
{
public:
    CCalcT() { ++g_constructed; }
    HRESULT Add(LONG a, LONG b, LONG* sum) override
    {
        *sum = a + b;
        return S_OK;
    }
    HRESULT get_label(BSTR* value) override
    {
        *value = SysAllocStringLen(m_label.data(), static_cast<UINT>(m_label.size()));
        return S_OK;
    }
    HRESULT put_label(BSTR value) override
    {
        m_label = plat::BStrView(value);
        return S_OK;
    }
    HRESULT Hold(IDispatch* object, VARIANT_BOOL* held) override
    {
        *held = object ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    std::u16string m_label;
};
using CCalc = CCalcT<&kCalcLib>;

class CLoner final : public CAutoObject<CLoner, IDispatchImpl<ICalc, &kCalcLib>>
{
public:
    static constexpr bool kAggregatable = false;
    HRESULT Add(LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_label(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_label(BSTR) override { return E_NOTIMPL; }
    HRESULT Hold(IDispatch*, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

int g_failedAttempts = 0;
class CBroken final : public CAutoObject<CBroken, IDispatchImpl<ICalc, &kCalcLib>>
{
public:
    HRESULT FinalConstruct()
    {
        ++g_failedAttempts;
        return E_ACCESSDENIED;
    }
    HRESULT Add(LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_label(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_label(BSTR) override { return E_NOTIMPL; }
    HRESULT Hold(IDispatch*, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

std::vector<FUNCDESC> CalcMembers()
{
    return {plat::DescribeMember<&ICalc::Add>(1, INVOKE_FUNC, "Add", "方法Add", "(LONG a, LONG b, LONG* sum)"),
            plat::DescribeMember<&ICalc::get_label>(2, INVOKE_PROPERTYGET, "label", "属性 label", "(value)"),
            plat::DescribeMember<&ICalc::put_label>(2, INVOKE_PROPERTYPUT, "label", "属性 label", "(value)"),
            plat::DescribeMember<&ICalc::Hold>(3, INVOKE_FUNC, "Hold", "方法Hold", "(IDispatch* object, VARIANT_BOOL* held)")};
}

CTypeLib& Library(const GUID& libid)
{
    static CTypeLib calc(kCalcLib, 1, 0, 0x409, "calcLib", "calc 1.0", {{TKIND_DISPATCH, "ICalc", ICalc::kIid, "ICalc 接口", TYPEFLAG_FDUAL, CalcMembers(), nullptr}});
    static CTypeLib never(kNeverRegisteredLib, 1, 0, 0x409, "neverLib", "never 1.0", {{TKIND_DISPATCH, "ICalc", ICalc::kIid, "ICalc 接口", TYPEFLAG_FDUAL, CalcMembers(), nullptr}});
    CTypeLib& library = libid == kCalcLib ? calc : never;
    EmbedTypeLib(library);
    return library;
}

template <typename T> T* Make(IUnknown* outer = nullptr)
{
    T* object = nullptr;
    EXPECT_EQ(plat::CreateAutoObject<T>(outer, ICalc::kIid, reinterpret_cast<void**>(&object)), S_OK);
    return object;
}

ULONG CountOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Arguments as a script passes them: the first argument last.
struct Args
{
    std::vector<VARIANT> values;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{};

    explicit Args(std::initializer_list<VARIANT> scriptOrder, bool propertyPut = false) : values(scriptOrder)
    {
        std::reverse(values.begin(), values.end());
        params = DISPPARAMS{values.data(), propertyPut ? &put : nullptr, static_cast<UINT>(values.size()), propertyPut ? 1u : 0u};
    }
};

VARIANT I4(LONG v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

VARIANT Text(BSTR v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = v;
    return x;
}

} // namespace

TEST(Automation, BStrKeepsItsLengthWithEmbeddedNul)
{
    const char16_t raw[] = u"ab\0cd";
    CBStr whole(std::u16string_view(raw, 5));
    EXPECT_EQ(SysStringLen(whole.Get()), 5u);
    EXPECT_EQ(SysStringByteLen(whole.Get()), 10u);
    EXPECT_EQ(whole.View(), std::u16string_view(raw, 5));
    EXPECT_EQ(whole.Get()[5], u'\0') << "terminated after its length";

    BSTR upToNul = SysAllocString(whole.Get());
    EXPECT_EQ(SysStringLen(upToNul), 2u) << "SysAllocString stops at the first NUL";
    SysFreeString(upToNul);

    BSTR odd = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    SysFreeString(odd);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    CBStr empty(std::u16string_view(u""));
    EXPECT_NE(empty.Get(), nullptr);
    EXPECT_EQ(SysStringLen(empty.Get()), 0u);
}

TEST(Automation, VariantCopyOfArraysCopiesStringsAndCountsObjects)
{
    CCalc* item = Make<CCalc>();
    ASSERT_NE(item, nullptr);
    const ULONG before = CountOf(item);

    // [ "one", item, [ "inner" ] ]
    SAFEARRAY* inner = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG at = 0;
    CBStr innerText(std::string_view("inner"));
    ASSERT_EQ(SafeArrayPutElement(inner, &at, innerText.Get()), S_OK);
    CVariant list;
    list.vt = VT_ARRAY | VT_VARIANT;
    list.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    CBStr one(std::string_view("one"));
    VARIANT element = Text(one.Get());
    ASSERT_EQ(SafeArrayPutElement(list.parray, &at, &element), S_OK);
    at = 1;
    element.vt = VT_DISPATCH;
    element.pdispVal = item;
    ASSERT_EQ(SafeArrayPutElement(list.parray, &at, &element), S_OK);
    at = 2;
    element.vt = VT_ARRAY | VT_BSTR;
    element.parray = inner;
    ASSERT_EQ(SafeArrayPutElement(list.parray, &at, &element), S_OK);
    SafeArrayDestroy(inner);
    EXPECT_EQ(CountOf(item), before + 1) << "the array holds a reference";

    CVariant copy;
    ASSERT_EQ(VariantCopy(&copy, &list), S_OK);
    EXPECT_NE(copy.parray, list.parray);
    EXPECT_EQ(CountOf(item), before + 2) << "the copy holds its own reference";

    auto* original = static_cast<VARIANT*>(list.parray->pvData);
    auto* copied = static_cast<VARIANT*>(copy.parray->pvData);
    EXPECT_NE(copied[0].bstrVal, original[0].bstrVal);
    EXPECT_EQ(plat::BStrView(copied[0].bstrVal), u"one");
    EXPECT_EQ(copied[1].pdispVal, original[1].pdispVal) << "objects are shared, not cloned";
    EXPECT_NE(copied[2].parray, original[2].parray) << "nested arrays are copied too";
    EXPECT_EQ(plat::BStrView(static_cast<BSTR*>(copied[2].parray->pvData)[0]), u"inner");

    // Replacing an element of the copy leaves the original alone.
    at = 0;
    VARIANT replacement = I4(7);
    ASSERT_EQ(SafeArrayPutElement(copy.parray, &at, &replacement), S_OK);
    EXPECT_EQ(original[0].vt, VT_BSTR);

    VariantClear(&copy);
    EXPECT_EQ(CountOf(item), before + 1);
    VariantClear(&list);
    EXPECT_EQ(CountOf(item), before);
    item->Release();

    // A locked array is not destroyed under its user's hands.
    SAFEARRAY* locked = SafeArrayCreateVector(VT_I4, 0, 2);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(locked, &data), S_OK);
    EXPECT_EQ(SafeArrayDestroy(locked), DISP_E_ARRAYISLOCKED);
    SafeArrayUnaccessData(locked);
    EXPECT_EQ(SafeArrayDestroy(locked), S_OK);
    LONG outside = 2;
    SAFEARRAY* two = SafeArrayCreateVector(VT_I4, 0, 2);
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(two, &outside, &value), DISP_E_BADINDEX);
    SafeArrayDestroy(two);
}

TEST(Automation, VariantChangeTypeConvertsScriptValues)
{
    struct Case
    {
        const char* what;
        VARIANT in;
        VARTYPE to;
        HRESULT hr;
        const char16_t* text; // expected text for VT_BSTR
        LONG number;          // expected number otherwise
    };
    CBStr seventeen(std::string_view(" 17 "));
    CBStr letters(std::string_view("x1"));
    CBStr huge(std::string_view("3000000000"));
    CBStr truth(std::string_view("True"));
    VARIANT half;
    VariantInit(&half);
    half.vt = VT_R8;
    half.dblVal = 2.5;
    VARIANT threeHalf = half;
    threeHalf.dblVal = 3.5;
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    VARIANT empty;
    VariantInit(&empty);
    VARIANT null = empty;
    null.vt = VT_NULL;
    const Case cases[] = {
        {"number to text", I4(-42), VT_BSTR, S_OK, u"-42", 0},
        {"empty to text", empty, VT_BSTR, S_OK, u"", 0},
        {"text with blanks to number", Text(seventeen.Get()), VT_I4, S_OK, nullptr, 17},
        {"letters to number", Text(letters.Get()), VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
        {"too large for I4", Text(huge.Get()), VT_I4, DISP_E_OVERFLOW, nullptr, 0},
        {"2.5 rounds to even", half, VT_I4, S_OK, nullptr, 2},
        {"3.5 rounds to even", threeHalf, VT_I4, S_OK, nullptr, 4},
        {"true to number", yes, VT_I4, S_OK, nullptr, -1},
        {"True to BOOL", Text(truth.Get()), VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
        {"number to BOOL", I4(5), VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
        {"null to number", null, VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
        {"number to object", I4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, nullptr, 0},
    };
    for (const Case& c : cases) {
        CVariant out;
        EXPECT_EQ(VariantChangeType(&out, &c.in, 0, c.to), c.hr) << c.what;
        if (FAILED(c.hr))
            continue;
        ASSERT_EQ(out.vt, c.to) << c.what;
        if (c.to == VT_BSTR)
            EXPECT_EQ(plat::BStrView(out.bstrVal), c.text) << c.what;
        else if (c.to == VT_BOOL)
            EXPECT_EQ(out.boolVal, c.number) << c.what;
        else
            EXPECT_EQ(out.lVal, c.number) << c.what;
    }
}

class AutomationDispatch : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        ASSERT_EQ(RegisterTypeLib(Library(kCalcLib), "/opt/calc.so", RegScope::Classes), S_OK);
        m_calc = Make<CCalc>();
        ASSERT_NE(m_calc, nullptr);
    }
    void TearDown() override
    {
        if (m_calc)
            m_calc->Release();
        ModuleFixture::TearDown();
    }

    DISPID IdOf(const char* name)
    {
        std::u16string wide = plat::TextCodec::Utf8ToUtf16(name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = 0;
        const HRESULT hr = m_calc->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return SUCCEEDED(hr) ? id : hr;
    }

    CCalc* m_calc = nullptr;
};

TEST_F(AutomationDispatch, InvokeByNameAndByDispid)
{
    EXPECT_EQ(IdOf("Add"), 1);
    EXPECT_EQ(IdOf("aDD"), 1) << "scripts name members case-insensitively";
    EXPECT_EQ(IdOf("label"), 2);
    EXPECT_EQ(IdOf("Subtract"), DISP_E_UNKNOWNNAME);

    CBStr three(std::string_view("3"));
    Args add{I4(40), Text(three.Get())}; // Add(40, "3"): the text converts to a number
    CVariant sum;
    ASSERT_EQ(m_calc->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &add.params, &sum, nullptr, nullptr), S_OK);
    EXPECT_EQ(sum.vt, VT_I4);
    EXPECT_EQ(sum.lVal, 43);

    CBStr hello(std::u16string_view(u"你好"));
    Args none{};
    Args putArgs({Text(hello.Get())}, true);
    ASSERT_EQ(m_calc->Invoke(2, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &putArgs.params, nullptr, nullptr, nullptr), S_OK);
    CVariant label;
    ASSERT_EQ(m_calc->Invoke(2, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none.params, &label, nullptr, nullptr), S_OK);
    EXPECT_EQ(label.vt, VT_BSTR);
    EXPECT_EQ(plat::BStrView(label.bstrVal), u"你好");

    // A null object (VT_NULL or VT_EMPTY) reaches the member as a null pointer.
    VARIANT nothing;
    VariantInit(&nothing);
    nothing.vt = VT_NULL;
    Args hold{nothing};
    CVariant held;
    ASSERT_EQ(m_calc->Invoke(3, GUID_NULL, 0, DISPATCH_METHOD, &hold.params, &held, nullptr, nullptr), S_OK);
    EXPECT_EQ(held.boolVal, VARIANT_FALSE);
}

TEST_F(AutomationDispatch, InvokeRefusesWhatDoesNotFit)
{
    CBStr word(std::string_view("word"));
    Args mismatched{I4(1), Text(word.Get())};
    UINT badArg = 99;
    EXPECT_EQ(m_calc->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &mismatched.params, nullptr, nullptr, &badArg),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(badArg, 0u) << "the second script argument is rgvarg[0]";

    Args one{I4(1)};
    EXPECT_EQ(m_calc->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &one.params, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(m_calc->Invoke(9, GUID_NULL, 0, DISPATCH_METHOD, &one.params, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    Args putWithoutName{I4(1)};
    EXPECT_EQ(m_calc->Invoke(2, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &putWithoutName.params, nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTFOUND);
    const IID other = ICalc::kIid;
    EXPECT_EQ(m_calc->Invoke(1, other, 0, DISPATCH_METHOD, &one.params, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    UINT count = 0;
    EXPECT_EQ(m_calc->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
}

TEST_F(AutomationDispatch, AnUnregisteredLibraryCannotBeDispatched)
{
    Library(kNeverRegisteredLib);
    using CUnregistered = CCalcT<&kNeverRegisteredLib>;
    CUnregistered* object = Make<CUnregistered>();
    ASSERT_NE(object, nullptr);
    LONG sum = 0;
    EXPECT_EQ(object->Add(1, 2, &sum), S_OK) << "the object itself works";
    std::u16string name = u"Add";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), TYPE_E_LIBNOTREGISTERED);
    Args add{I4(1), I4(2)};
    EXPECT_EQ(object->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &add.params, nullptr, nullptr, nullptr),
              TYPE_E_LIBNOTREGISTERED);
    object->Release();

    // Unregistering the library takes dispatch away from objects not yet bound to it.
    ASSERT_EQ(UnRegisterTypeLib(Library(kCalcLib), RegScope::Classes), S_OK);
    ITypeLib* library = nullptr;
    EXPECT_EQ(LoadRegTypeLib(kCalcLib, 1, 0, 0, &library), TYPE_E_LIBNOTREGISTERED);
    plat::RegKey key;
    EXPECT_NE(key.Open(plat::RegHive::ClassesRoot, "Interface\\" + plat::GuidToString(ICalc::kIid)), plat::kErrorSuccess);
}

TEST(Automation, SingletonFactoryAnswersOneObjectAndRemembersAFailure)
{
    const long base = plat::CModuleLock::Count();
    auto* factory = new CSingletonFactory<CCalc>();
    EXPECT_EQ(plat::CModuleLock::Count(), base) << "a factory held by its cache alone does not lock";

    ICalc* first = nullptr;
    ICalc* second = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, ICalc::kIid, reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, ICalc::kIid, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(plat::CModuleLock::Count(), base + 1) << "held from outside: locked once";
    first->Release();
    second->Release();
    EXPECT_EQ(plat::CModuleLock::Count(), base) << "held only by its factory: unlocked";

    IUnknown* outer = first; // any object will do: it is refused before use
    void* out = &out;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, ICalc::kIid, nullptr), E_POINTER);
    factory->Release();

    auto* broken = new CSingletonFactory<CBroken>();
    g_failedAttempts = 0;
    EXPECT_EQ(broken->CreateInstance(nullptr, ICalc::kIid, &out), E_ACCESSDENIED);
    EXPECT_EQ(broken->CreateInstance(nullptr, ICalc::kIid, &out), E_ACCESSDENIED);
    EXPECT_EQ(g_failedAttempts, 1) << "a failed creation is not tried again";
    broken->Release();
    EXPECT_EQ(plat::CModuleLock::Count(), base);
}

namespace {

// An outer object that exposes the inner object's ICalc as its own, and counts its references.
struct COuter final : IUnknown
{
    ULONG refs = 1;
    IUnknown* inner = nullptr;
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, out);
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

} // namespace

TEST(Automation, AggregatedObjectForwardsToItsOuterObject)
{
    const long base = plat::CModuleLock::Count();
    COuter outer;
    ASSERT_EQ(plat::CreateAutoObject<CCalc>(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    EXPECT_EQ(plat::CModuleLock::Count(), base + 1);

    ICalc* calc = nullptr;
    ASSERT_EQ(outer.QueryInterface(ICalc::kIid, reinterpret_cast<void**>(&calc)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the inner interface counts on the outer object";
    IUnknown* identity = nullptr;
    ASSERT_EQ(calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer) << "one identity: the outer object's";
    identity->Release();
    LONG sum = 0;
    EXPECT_EQ(calc->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
    calc->Release();
    EXPECT_EQ(outer.refs, 1u);
    outer.inner->Release();
    EXPECT_EQ(plat::CModuleLock::Count(), base) << "the inner object is gone";

    void* out = &out;
    EXPECT_EQ(plat::CreateAutoObject<CCalc>(&outer, ICalc::kIid, &out), CLASS_E_NOAGGREGATION)
        << "an aggregate asks for IUnknown only";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(plat::CreateAutoObject<CLoner>(&outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(plat::CModuleLock::Count(), base);
}
