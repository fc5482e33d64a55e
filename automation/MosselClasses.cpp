// The classes CX<Name> of the class table (MosselTable.h) and the object map.
//
// A value object is a field per property (ValueField.h) and nothing else. A service object keeps its
// properties the same way (its callback objects, its stored texts and handle); its methods answer
// E_NOTIMPL until the service itself is built. The members come from the table as a class template
// C<Name>Members (MosselMembers.h); a class whose service is built names itself in MOSSEL_BUILT_<Name>
// and is written below or in a file of its own, deriving from its members and overriding what it does.
#include "MosselClasses.h"

#include "AppFolders.h"
#include "CFileLogger.h"
#include "HostWindow.h"
#include "MainFrameNotify.h"
#include "MosselInterfaces.h"
#include "MosselMembers.h"
#include "MosselServices.h"
#include "ResultDelivery.h"
#include "SaveDialog.h"
#include "ScriptArgs.h"
#include "UICallProxy.h"
#include "UserConfig.h"
#include "XNetworking.h"
#include "XStorage.h"
#include "XUploadAndDownload.h"
#include "XUser.h"

#include "platform/com/BStr.h"
#include "platform/com/ComApi.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/Profile.h"
#include "sdk/KestrelSdk.h"

#include <algorithm>
#include <cstdlib>

namespace {

#define MOSSEL_FACTORY_SERVICE CSingletonFactory
#define MOSSEL_FACTORY_VALUE CAutoClassFactory
#define MOSSEL_FACTORY_VALUE_NOAGG CAutoClassFactory

// The classes built here: MOSSEL_BUILT_<Name> expands to "~, 1", which MOSSEL_IS_BUILT turns into 1.
#define MOSSEL_BUILT_XMainFrame ~, 1
#define MOSSEL_BUILT_XApplication ~, 1
#define MOSSEL_BUILT_XLogin ~, 1
#define MOSSEL_BUILT_XConfig ~, 1
#define MOSSEL_BUILT_XCatalog ~, 1
// Built in files of their own (their headers are included above).
#define MOSSEL_BUILT_XNetworking ~, 1
#define MOSSEL_BUILT_XStorage ~, 1
#define MOSSEL_BUILT_XUser ~, 1
#define MOSSEL_BUILT_XUploadAndDownload ~, 1
#define MOSSEL_BUILT_XMessage ~, 1
#define MOSSEL_BUILT_XContact ~, 1
// The classes built in files of their own (MosselServices.h): the map takes their factory maker.
#define MOSSEL_ELSEWHERE_XMessage ~, 1
#define MOSSEL_ELSEWHERE_XContact ~, 1
#define MOSSEL_SECOND(a, b, ...) b
#define MOSSEL_PROBE(...) MOSSEL_SECOND(__VA_ARGS__, 0, ~)
#define MOSSEL_IS_BUILT(Name) MOSSEL_PROBE(MOSSEL_BUILT_##Name)
#define MOSSEL_IS_ELSEWHERE(Name) MOSSEL_PROBE(MOSSEL_ELSEWHERE_##Name)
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

// One of the module's singleton services as its interface (one reference), or null when it cannot
// be made.
template <typename I> I* Service(const CLSID& clsid)
{
    I* service = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::kIid, reinterpret_cast<void**>(&service))))
        return nullptr;
    return service;
}

using mossel::GiveNumber;
using mossel::GiveText;

// The global settings (an INI file the page names) and the account's settings (user.dat, UserConfig.h).
// Without an INI file there is nothing to read or write: get gives the default, set gives 0.
class CXConfig final : public CXConfigMembers<CXConfig>
{
public:
    HRESULT initGlobalConfig(BSTR path) override
    {
        m_iniPath = AnsiText(path);
        return S_OK;
    }
    HRESULT getGlobalConfig(BSTR section, BSTR key, BSTR defaultVal, BSTR* retVal) override
    {
        constexpr size_t kValueChars = 511;
        const std::string def = AnsiText(defaultVal);
        const std::string value = m_iniPath.empty()
                                      ? def.substr(0, kValueChars)
                                      : plat::GetProfileString(AnsiText(section), AnsiText(key), def, m_iniPath, kValueChars);
        return GiveText(retVal, plat::TextCodec::AnsiToUtf16(value));
    }
    // A null value deletes the key, a null key the section.
    HRESULT setGlobalConfig(BSTR section, BSTR key, BSTR val, LONG* retVal) override
    {
        bool written = false;
        if (!m_iniPath.empty() && section) {
            if (!key)
                written = plat::DeleteProfileSection(AnsiText(section), m_iniPath);
            else if (!val)
                written = plat::DeleteProfileKey(AnsiText(section), AnsiText(key), m_iniPath);
            else
                written = plat::WriteProfileString(AnsiText(section), AnsiText(key), AnsiText(val), m_iniPath);
        }
        return GiveNumber(retVal, written ? 1 : 0);
    }
    // Found: the stored value. Absent: the default is stored and given, so that it sticks; S_FALSE and
    // no value when it cannot be stored (no database).
    HRESULT getUserConfig(BSTR section, BSTR key, BSTR defaultVal, BSTR* retVal) override
    {
        if (!retVal)
            return E_POINTER;
        *retVal = nullptr;
        const std::string sec = AnsiText(section);
        const std::string name = AnsiText(key);
        std::string value;
        if (m_user.Get(sec, name, value))
            return GiveText(retVal, plat::TextCodec::AnsiToUtf16(value));
        if (!m_user.Insert(sec, name, AnsiText(defaultVal)))
            return S_FALSE;
        return GiveText(retVal, plat::BStrView(defaultVal));
    }
    // 0 when the value is stored, -1 when not (no database, or the write failed).
    HRESULT setUserConfig(BSTR section, BSTR key, BSTR val, LONG* retVal) override
    {
        const std::string sec = AnsiText(section);
        const std::string name = AnsiText(key);
        const std::string value = AnsiText(val);
        std::string stored;
        const bool written = m_user.IsOpen() && (m_user.Get(sec, name, stored) ? m_user.Update(sec, name, value)
                                                                               : m_user.Insert(sec, name, value));
        return GiveNumber(retVal, written ? 0 : -1);
    }
    HRESULT initUserConfig(BSTR account) override
    {
        static constexpr const char* kFunction = "CXConfig::initUserConfig";
        const std::string name = AnsiText(account);
        switch (m_user.Open(name)) {
        case mossel::CUserConfig::EOpen::Opened:
            return S_OK;
        case mossel::CUserConfig::EOpen::BadAccount:
            MOSSEL_LOG_NAMED(kFunction, Error, "Refused account name for the user database: %s", name.c_str());
            return E_FAIL;
        case mossel::CUserConfig::EOpen::NoTables:
            MOSSEL_LOG_NAMED(kFunction, Error, "Create user database failed! account: %s, path: %s", name.c_str(),
                             m_user.Path().c_str());
            return E_FAIL;
        default:
            MOSSEL_LOG_NAMED(kFunction, Error, "Open user database failed! account: %s, path: %s", name.c_str(),
                             m_user.Path().c_str());
            return E_FAIL;
        }
    }

private:
    static std::string AnsiText(BSTR text) { return mossel::AnsiText(text); }

    std::string m_iniPath;
    mossel::CUserConfig m_user;
};

// The page's run: initInstance makes the log folder and opens the log, makes the proxy and the service
// table on the page's thread, starts the SDK and opens the settings of the account the login service
// already knows; exitInstance takes the proxy and the table down (the SDK and the log stay).
class CXApplication final : public CXApplicationMembers<CXApplication>
{
public:
    HRESULT initInstance(VARIANT_BOOL bStandalone) override
    {
        static constexpr const char* kFunction = "CXApplication::initInstance";
        const std::string nimbra = mossel::NimbraDir();
        const std::string logDir = plat::Folders::Join(nimbra, "log");
        if (!mossel::MakeFolder(nimbra) || !mossel::MakeFolder(logDir))
            return E_FAIL;
        const std::string level = plat::GetProfileString(
            "All", "LogLevel", "2", plat::Folders::Join(mossel::HostConfigDir(), "Config.ini"), 199);
        CFileLogger::Instance().Open(plat::Folders::Join(logDir, "MOSSEL.log"), std::atoi(level.c_str()), 5, true, 2);
        MOSSEL_LOG_NAMED(kFunction, Info, "===============[InitProxy]===============");
        if (!mossel::InitUICallProxy(bStandalone)) {
            MOSSEL_LOG_NAMED(kFunction, Error, "Init UICallProxy failed!");
            return E_FAIL;
        }
        if (!init(logDir.c_str(), 0, mossel::SdkConfigDir(), 0)) {
            MOSSEL_LOG_NAMED(kFunction, Error, "Init Nimbra SDK failed!");
            return E_FAIL;
        }
        OpenAccountSettings();
        return S_OK;
    }
    HRESULT exitInstance() override
    {
        mossel::ExitUICallProxy();
        return S_OK;
    }
    HRESULT getSaveFileName(BSTR initDir, BSTR defaultFileName, BSTR filter, BSTR* retVal) override
    {
        return GiveText(retVal, mossel::ShowSaveDialog(plat::BStrView(initDir), plat::BStrView(defaultFileName),
                                                       plat::BStrView(filter)));
    }

private:
    // The settings of the account the page signed in with before; nothing when there is none.
    static void OpenAccountSettings()
    {
        IXLogin* login = Service<IXLogin>(CLSID_XLogin);
        if (!login)
            return;
        plat::CBStr account;
        login->get_account(account.Out());
        login->Release();
        if (account.View().empty())
            return;
        if (IXConfig* config = Service<IXConfig>(CLSID_XConfig)) {
            config->initUserConfig(account.Get());
            config->Release();
        }
    }
};

// The page's account: the credential "user;token;deviceId" names it, opens its settings and signs the
// SDK in. logout makes no request: its result (code 0) reaches onLogout through the proxy, whose
// handler then closes and restarts the host unless the page runs standalone.
class CXLogin final : public CXLoginMembers<CXLogin>
{
public:
    HRESULT loginByChirrupCredential(BSTR credential, BSTR /*domains*/, LONG* retVal) override
    {
        const std::string text = mossel::AnsiText(credential);
        std::string fields[3];
        size_t at = 0;
        for (std::string& field : fields) {
            const size_t end = std::min(text.find(';', at), text.size());
            field = at < text.size() ? text.substr(at, end - at) : std::string();
            at = end + 1;
        }
        const std::string& user = fields[0];
        const std::string& token = fields[1];
        // Without a user or a token there is no account: no settings folder is made, the SDK is left as
        // it is.
        if (user.empty() || token.empty())
            return GiveNumber(retVal, -1);
        plat::CBStr account;
        *account.Out() = mossel::AnsiToBStr(user);
        put_account(account.Get());
        IXConfig* config = Service<IXConfig>(CLSID_XConfig);
        const HRESULT opened = config ? config->initUserConfig(account.Get()) : E_FAIL;
        if (config)
            config->Release();
        if (FAILED(opened))
            return GiveNumber(retVal, -1);
        const int result = SetTokenInfo(user, token, fields[2]);
        MOSSEL_LOG_NAMED("CXLogin::loginByChirrupCredential", Debug, "Call Kestrel_SDK::loginAasServer, RetCode: %d",
                         result);
        return GiveNumber(retVal, result);
    }
    HRESULT logout(LONG* retVal) override
    {
        mossel::LogoutCallback(0);
        return GiveNumber(retVal, 0);
    }
};

// The cloud disk's folders: each method hands its request to the SDK with the completion routine of its
// result message and gives the SDK's immediate code (0 sent, negative: no result will come).
class CXCatalog final : public CXCatalogMembers<CXCatalog>
{
public:
    HRESULT getWholeCatalog(BSTR ownerMSISDN, LONG* retVal) override
    {
        tagGetWholeCatalogParam param;
        param.ownerMSISDN = mossel::AnsiText(ownerMSISDN);
        return GiveNumber(retVal, ::getWholeCatalog(param, Routine(&mossel::GetWholeCatalogCallback), nullptr));
    }
    HRESULT ls(BSTR MSISDN, BSTR catalogID, BSTR entryShareCatalogID, LONG filtertype, LONG catalogSortType,
               LONG contentType, LONG contentSortType, LONG sortDirection, LONG startNumber, LONG endNumber,
               BSTR channelList, LONG* retVal) override
    {
        using mossel::AnsiText;
        using mossel::DecimalText;
        tagGetDiskParam param;
        param.MSISDN = AnsiText(MSISDN);
        param.catalogID = AnsiText(catalogID);
        param.entryShareCatalogID = AnsiText(entryShareCatalogID);
        param.filterType = DecimalText(filtertype);
        param.catalogSortType = DecimalText(catalogSortType);
        param.contentType = DecimalText(contentType);
        param.contentSortType = DecimalText(contentSortType);
        param.sortDirection = DecimalText(sortDirection);
        param.startNumber = DecimalText(startNumber);
        param.endNumber = DecimalText(endNumber);
        param.channelList = AnsiText(channelList);
        return GiveNumber(retVal, ::ls(param, Routine(&mossel::LsCallback), nullptr));
    }
    // The lists cross over, as pages expect: contentInfoList's IDs go out as catalogIDs and
    // catalogInfoList's as contentIDs.
    HRESULT virtualRemove(BSTR MSISDN, BSTR catalogID, VARIANT contentInfoList, VARIANT catalogInfoList, LONG opt,
                          LONG* retVal) override
    {
        MgtVirDirInfoReq req;
        req.account = mossel::AnsiText(MSISDN);
        req.virCatalogID = mossel::AnsiText(catalogID);
        if (catalogInfoList.vt != VT_EMPTY && FAILED(mossel::ReadIdList(catalogInfoList, req.contentIDList)))
            return E_INVALIDARG;
        if (contentInfoList.vt != VT_EMPTY && FAILED(mossel::ReadIdList(contentInfoList, req.catalogIDList)))
            return E_INVALIDARG;
        req.opr = opt;
        return GiveNumber(retVal, ::MgtVirDirInfo(std::move(req), Routine(&mossel::VirtualRemoveCallback), nullptr));
    }

private:
    // A completion routine as the SDK takes it.
    template <typename Record> static void* Routine(void (*routine)(int, const Record&))
    {
        return reinterpret_cast<void*>(routine);
    }
};

#define MOSSEL_MAKER_0(Name, Kind) &plat::MakeFactory<MOSSEL_FACTORY_##Kind<C##Name>>
#define MOSSEL_MAKER_1(Name, Kind) &mossel::Make##Name##Factory
#define MOSSEL_MAP_ENTRY(Name, Kind, clsid, iid) \
    plat::CCachedObjectEntry{&CLSID_##Name, MOSSEL_JOIN(MOSSEL_MAKER_, MOSSEL_IS_ELSEWHERE(Name))(Name, Kind)},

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
