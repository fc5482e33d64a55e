// The classes CX<Name> of the class table (MosselTable.h) and the object map.
//
// A value object is a field per property (ValueField.h) and nothing else. A service object keeps its
// properties the same way (its callback objects, its stored texts and handle); its methods answer
// E_NOTIMPL until the service itself is built. The members come from the table as a class template
// C<Name>Members; a class whose service is built names itself in MOSSEL_BUILT_<Name> and is written
// below, deriving from its members and overriding what it does.
#include "MosselClasses.h"

#include "CFileLogger.h"
#include "HostWindow.h"
#include "MainFrameNotify.h"
#include "MosselInterfaces.h"
#include "ResultDelivery.h"
#include "UICallProxy.h"
#include "ValueField.h"

#include "platform/com/DispatchImpl.h"

namespace {

#define MOSSEL_AGGREGATABLE_SERVICE true
#define MOSSEL_AGGREGATABLE_VALUE true
#define MOSSEL_AGGREGATABLE_VALUE_NOAGG false

#define MOSSEL_FACTORY_SERVICE CSingletonFactory
#define MOSSEL_FACTORY_VALUE CAutoClassFactory
#define MOSSEL_FACTORY_VALUE_NOAGG CAutoClassFactory

#define MOSSEL_FIELD(name, Type) \
    HRESULT get_##name(Type* pVal) override { return m_##name.Get(pVal); } \
    HRESULT put_##name(Type newVal) override { return m_##name.Put(newVal); } \
    CValueField<Type> m_##name;
#define MOSSEL_FIELD_HELP(name, Type, help) MOSSEL_FIELD(name, Type)
#define MOSSEL_PENDING_METHOD(name, signature) \
    HRESULT name signature override { return E_NOTIMPL; }

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-parameter"

#define MOSSEL_DEFINE_MEMBERS(Name, Kind, clsid, iid) \
    template <typename Self> class C##Name##Members : public CAutoObject<Self, IDispatchImpl<I##Name, &LIBID_mosselLib>> \
    { \
    public: \
        static constexpr bool kAggregatable = MOSSEL_AGGREGATABLE_##Kind; \
        MOSSEL_MEMBERS_##Name(MOSSEL_FIELD, MOSSEL_FIELD_HELP, MOSSEL_PENDING_METHOD) \
    };

MOSSEL_CLASSES(MOSSEL_DEFINE_MEMBERS)

#pragma clang diagnostic pop

// The classes built here: MOSSEL_BUILT_<Name> expands to "~, 1", which MOSSEL_IS_BUILT turns into 1.
#define MOSSEL_BUILT_XMainFrame ~, 1
#define MOSSEL_BUILT_XApplication ~, 1
#define MOSSEL_BUILT_XLogin ~, 1
#define MOSSEL_SECOND(a, b, ...) b
#define MOSSEL_PROBE(...) MOSSEL_SECOND(__VA_ARGS__, 0, ~)
#define MOSSEL_IS_BUILT(Name) MOSSEL_PROBE(MOSSEL_BUILT_##Name)
#define MOSSEL_JOIN2(a, b) a##b
#define MOSSEL_JOIN(a, b) MOSSEL_JOIN2(a, b)
#define MOSSEL_FINAL_0(Name) \
    class C##Name final : public C##Name##Members<C##Name> \
    { \
    };
#define MOSSEL_FINAL_1(Name)
#define MOSSEL_DEFINE_CLASS(Name, Kind, clsid, iid) MOSSEL_JOIN(MOSSEL_FINAL_, MOSSEL_IS_BUILT(Name))(Name)

MOSSEL_CLASSES(MOSSEL_DEFINE_CLASS)

// The page's hold on the host's top-level window (HostWindow.h): hwnd is the module's one window id;
// every operation answers S_OK, whether or not a window received it.
class CXMainFrame final : public CXMainFrameMembers<CXMainFrame>
{
public:
    HRESULT get_hwnd(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = mossel::HostWindow();
        return S_OK;
    }
    HRESULT put_hwnd(LONG newVal) override
    {
        mossel::SetHostWindow(newVal);
        return S_OK;
    }
    HRESULT minimum() override { return Send(mossel::kSysCommand, mossel::kScMinimize, 0); }
    HRESULT maximum() override { return Send(mossel::kSysCommand, mossel::kScMaximize, 0); }
    HRESULT restore() override { return Send(mossel::kSysCommand, mossel::kScRestore, 0); }
    HRESULT close() override { return Send(mossel::kSysCommand, mossel::kScClose, 0); }
    HRESULT minimum2tray() override { return Send(mossel::kSysCommand, mossel::kScMinimize, 1); }
    HRESULT destroy() override { return Send(mossel::kHostDestroy, 0, 0); }
    HRESULT logout() override { return Send(mossel::kHostLogout, 0, 0); }
    // Without a callback the answer is left as the caller set it (a script reads 0).
    HRESULT sendNotify(BSTR name, BSTR val, LONG* retVal) override
    {
        IDispatch* callback = nullptr;
        if (FAILED(get_onNotify(&callback)) || !callback)
            return S_OK;
        const LONG answer = mossel::CallNotify(callback, name, val);
        callback->Release();
        if (retVal)
            *retVal = answer;
        return S_OK;
    }

private:
    static HRESULT Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        mossel::SendToHostWindow(message, wParam, lParam);
        return S_OK;
    }
};

// The page's run: initInstance makes the proxy and the service table on the page's thread, exitInstance
// takes them down. The log folder, the SDK's start and the account's settings join initInstance with
// their services.
class CXApplication final : public CXApplicationMembers<CXApplication>
{
public:
    HRESULT initInstance(VARIANT_BOOL bStandalone) override
    {
        if (!mossel::InitUICallProxy(bStandalone)) {
            MOSSEL_LOG_ERROR("Init UICallProxy failed!");
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT exitInstance() override
    {
        mossel::ExitUICallProxy();
        return S_OK;
    }
};

// The page's account. logout makes no request: its result (code 0) reaches onLogout through the proxy,
// whose handler then closes and restarts the host unless the page runs standalone.
class CXLogin final : public CXLoginMembers<CXLogin>
{
public:
    HRESULT logout(LONG* retVal) override
    {
        if (retVal)
            *retVal = 0;
        mossel::LogoutCallback(0);
        return S_OK;
    }
};

#define MOSSEL_MAP_ENTRY(Name, Kind, clsid, iid) \
    plat::CCachedObjectEntry{&CLSID_##Name, &plat::MakeFactory<MOSSEL_FACTORY_##Kind<C##Name>>},

const plat::CCachedObjectEntry kObjectMap[] = {MOSSEL_CLASSES(MOSSEL_MAP_ENTRY)};

} // namespace

std::span<const plat::CCachedObjectEntry> MosselObjectMap()
{
    return kObjectMap;
}

plat::CClassObjectCache& MosselClassObjects()
{
    static plat::CClassObjectCache cache(kObjectMap);
    return cache;
}
