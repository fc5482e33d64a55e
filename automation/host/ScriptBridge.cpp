// The page's objects and values (ScriptBridge.h).
#include "ScriptBridge.h"

#include "platform/com/BStr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <QJSEngine>

#include <atomic>
#include <cmath>
#include <cstring>

namespace mosselhost {

namespace {

// CJsFunction answers this id with itself and other objects are expected to refuse it, which is
// how Wrap recognises a page function coming back.
constexpr IID kIidJsFunction = MakeGuid("6A0F1C52-3C1B-4E1E-9A7B-2B7C51D0A1E4");

// A page function as a callback object: Invoke of DISPID 0 calls it with the arguments in the script's
// order and answers what it returns.
class CJsFunction final : public IDispatch
{
public:
    // The count starts at 1 for the creator, so JsToVariant hands the new object over without an
    // AddRef.
    CJsFunction(QJSEngine& engine, QJSValue function) : m_engine(engine), m_function(std::move(function)) {}
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidJsFunction ? this : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        // The caller gets a reference of its own, so a successful query needs a matching Release,
        // as in Wrap.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is copied first because the members are gone after the delete.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        // The flags are tested as a bit mask, so a call marked both method and property get is
        // accepted.
        if (id != 0 || !(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        QJSValueList args;
        // Automation passes arguments last first: for f(1, 2, 3) rgvarg holds 3, 2, 1, and i = 3
        // reads rgvarg[2], the 1. Null params means no arguments.
        for (UINT i = params ? params->cArgs : 0; i > 0; --i)
            args.push_back(VariantToJs(m_engine, params->rgvarg[i - 1]));
        const QJSValue answer = m_function.call(args);
        // A script error stops here: it is logged and becomes a failure code, and the caller's
        // result is left untouched.
        if (answer.isError()) {
            qWarning("mossel-host: a callback threw: %s", qPrintable(answer.toString()));
            return DISP_E_EXCEPTION;
        }
        // A caller that wants no answer passes null. Otherwise its variant must be initialised,
        // since the old value is released before the new one is moved in.
        if (result) {
            VariantClear(result);
            *result = JsToVariant(m_engine, answer);
        }
        return S_OK;
    }
    const QJSValue& Function() const { return m_function; }

private:
    ~CJsFunction() = default;
    // Held by reference, so the engine must outlive every call into this object.
    QJSEngine& m_engine;
    QJSValue m_function;
    std::atomic<ULONG> m_refs{1};
};

} // namespace

CDispatchBridge::CDispatchBridge(QJSEngine& engine, IDispatch* object) : m_engine(engine), m_object(object)
{
    // An object without type information leaves both name lists empty, so its page wrapper has no
    // members.
    ITypeInfo* info = nullptr;
    if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info)
        return;
    const FUNCDESC* desc = nullptr;
    for (UINT i = 0; SUCCEEDED(info->GetFuncDesc(i, &desc)); ++i) {
        const QString name = QString::fromStdString(desc->name);
        // A property's getter and setter come as separate entries with one name. The name is kept
        // once because __wrap defines properties as non-configurable, and defining one a second
        // time would throw.
        QStringList& list = desc->invkind == INVOKE_FUNC ? m_methods : m_properties;
        if (!list.contains(name))
            list.push_back(name);
    }
    info->Release();
}

CDispatchBridge::~CDispatchBridge()
{
    m_object->Release();
}

QStringList CDispatchBridge::properties() const
{
    return m_properties;
}

QStringList CDispatchBridge::methods() const
{
    return m_methods;
}

// Takes over the values in scriptOrder and clears them whether or not the call succeeds; callers
// must not clear them again.
HRESULT CDispatchBridge::Invoke(const QString& name, WORD flags, std::vector<VARIANT>& scriptOrder, VARIANT* result)
{
    std::u16string wide = name.toStdU16String();
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = m_object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
        // A bitwise copy in the order automation expects, without new references or strings. Only
        // scriptOrder is cleared afterwards; clearing both would free each value twice.
        std::vector<VARIANT> reversed(scriptOrder.rbegin(), scriptOrder.rend());
        // A property put must name its value argument with this DISPID; gets and method calls pass
        // no named arguments.
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                          static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        hr = m_object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
    }
    // Outside the success branch, so the arguments are also released when the name is unknown.
    for (VARIANT& arg : scriptOrder)
        VariantClear(&arg);
    // Leaves an exception pending in the engine, which the page sees once the bridge method
    // returns; the code is padded to eight hex digits, such as 0x80020006.
    if (FAILED(hr))
        m_engine.throwError(QStringLiteral("%1: 0x%2").arg(name).arg(static_cast<uint32_t>(hr), 8, 16, QChar('0')));
    return hr;
}

QJSValue CDispatchBridge::get(const QString& name)
{
    std::vector<VARIANT> none;
    VARIANT result;
    VariantInit(&result);
    if (FAILED(Invoke(name, DISPATCH_PROPERTYGET, none, &result)))
        return QJSValue();
    // The conversion copies text and takes its own object references, so the variant can be
    // cleared right after it.
    QJSValue value = VariantToJs(m_engine, result);
    VariantClear(&result);
    return value;
}

void CDispatchBridge::put(const QString& name, const QJSValue& value)
{
    std::vector<VARIANT> args{JsToVariant(m_engine, value)};
    Invoke(name, DISPATCH_PROPERTYPUT, args, nullptr);
}

QJSValue CDispatchBridge::call(const QString& name, const QJSValue& args)
{
    std::vector<VARIANT> scriptOrder;
    // args is the real array __wrap builds from the page's arguments, so its length is the number
    // of values passed.
    const int count = args.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i)
        scriptOrder.push_back(JsToVariant(m_engine, args.property(i)));
    VARIANT result;
    VariantInit(&result);
    if (FAILED(Invoke(name, DISPATCH_METHOD, scriptOrder, &result)))
        return QJSValue();
    QJSValue value = VariantToJs(m_engine, result);
    VariantClear(&result);
    return value;
}

// The reference is consumed on every path: released here for a page function, or passed to the
// bridge, whose destructor releases it.
QJSValue Wrap(QJSEngine& engine, IDispatch* object)
{
    if (!object)
        return QJSValue(QJSValue::NullValue);
    // A page function that comes back (a stored callback read again) is the page's own function.
    CJsFunction* function = nullptr;
    if (SUCCEEDED(object->QueryInterface(kIidJsFunction, reinterpret_cast<void**>(&function)))) {
        // Copied before the releases, which may destroy the object holding it.
        QJSValue original = function->Function();
        function->Release();
        object->Release();
        return original;
    }
    // The bridge has no parent, so the engine's garbage collector owns it. Each call builds a new
    // wrapper, so the same object read twice gives two wrappers that are not === to each other.
    QJSValue bridge = engine.newQObject(new CDispatchBridge(engine, object));
    return engine.globalObject().property(QStringLiteral("__wrap")).call({bridge});
}

QJSValue VariantToJs(QJSEngine& engine, const VARIANT& value)
{
    switch (value.vt) {
    case VT_EMPTY:
        return QJSValue();
    case VT_NULL:
        return QJSValue(QJSValue::NullValue);
    case VT_BSTR: {
        const std::u16string_view text = plat::BStrView(value.bstrVal);
        return QJSValue(QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
    }
    case VT_BOOL:
        return QJSValue(value.boolVal != VARIANT_FALSE);
    case VT_DISPATCH:
        // Wrap consumes a reference while the variant keeps its own, so one is added first.
        if (value.pdispVal)
            value.pdispVal->AddRef();
        return Wrap(engine, value.pdispVal);
    case VT_ARRAY | VT_VARIANT: {
        // These defaults give length 0 if the bounds cannot be read. Bounds 1 to 3 give three
        // elements, stored at script indexes 0 to 2.
        LONG lower = 0;
        LONG upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        QJSValue array = engine.newArray(static_cast<uint>(upper - lower + 1));
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(value.parray, &data)))
            return array;
        for (LONG i = 0; i <= upper - lower; ++i)
            array.setProperty(static_cast<quint32>(i), VariantToJs(engine, static_cast<VARIANT*>(data)[i]));
        SafeArrayUnaccessData(value.parray);
        return array;
    }
    // Other types go through a conversion to double; a value that cannot be converted becomes
    // undefined.
    default: {
        VARIANT number;
        VariantInit(&number);
        if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8)))
            return QJSValue(number.dblVal);
        return QJSValue();
    }
    }
}

// Functions and arrays are objects too, so they are tested before the general object case.
// Undefined matches no branch and stays VT_EMPTY.
VARIANT JsToVariant(QJSEngine& engine, const QJSValue& value)
{
    VARIANT out;
    VariantInit(&out);
    if (value.isBool()) {
        out.vt = VT_BOOL;
        out.boolVal = value.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (value.isNumber()) {
        const double number = value.toNumber();
        // 3.0 becomes VT_I4, while 2.5 and 2147483648 stay doubles. NaN fails the first comparison
        // and infinity the range check, so neither reaches the integer cast.
        if (std::trunc(number) == number && number >= INT32_MIN && number <= INT32_MAX) {
            out.vt = VT_I4;
            out.lVal = static_cast<LONG>(number);
        } else {
            out.vt = VT_R8;
            out.dblVal = number;
        }
    } else if (value.isString()) {
        const QString text = value.toString();
        out.vt = VT_BSTR;
        out.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), static_cast<UINT>(text.size()));
    } else if (value.isNull()) {
        out.vt = VT_DISPATCH;
        out.pdispVal = nullptr;
    } else if (value.isCallable()) {
        out.vt = VT_DISPATCH;
        out.pdispVal = new CJsFunction(engine, value);
    } else if (value.isArray()) {
        std::vector<VARIANT> elements;
        const int count = value.property(QStringLiteral("length")).toInt();
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
        if (!array)
            return out;
        void* data = nullptr;
        SafeArrayAccessData(array, &data);
        // The array owns its elements, so clearing the outer variant releases them as well.
        for (int i = 0; i < count; ++i)
            static_cast<VARIANT*>(data)[i] = JsToVariant(engine, value.property(static_cast<quint32>(i)));
        SafeArrayUnaccessData(array);
        out.vt = VT_ARRAY | VT_VARIANT;
        out.parray = array;
    } else if (value.isObject()) {
        // A wrapped object: its bridge's IDispatch.
        auto* bridge = qobject_cast<CDispatchBridge*>(value.property(QStringLiteral("__bridge")).toQObject());
        // A plain page object has no __bridge, so it crosses as VT_EMPTY.
        if (bridge) {
            out.vt = VT_DISPATCH;
            out.pdispVal = bridge->Object();
            // The bridge keeps its own reference; this one belongs to the variant.
            out.pdispVal->AddRef();
        }
    }
    return out;
}

} // namespace mosselhost
