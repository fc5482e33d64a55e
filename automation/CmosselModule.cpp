// Mossel's module object (CmosselModule.h).
#include "CmosselModule.h"

#include "MosselClasses.h"
#include "MosselInterfaces.h"
#include "MosselRegistration.h"
#include "MosselTypeLib.h"

#include "platform/com/TypeInfo.h"

namespace {

// Registers and unregisters the module's application id, classes and type library, and answers the
// host's requests for class objects and for unloading. Install is the entry for both directions:
// it reads the "user" option first, then runs RegisterServer or UnregisterServer, and undoes a
// registration that failed halfway. Both fill the same replacements into the registration scripts.
// The lock methods share one count in plat::CModuleLock, which also decides whether the module may
// be unloaded.
bool IsUser(const char16_t* commandLine)
{
    static constexpr char16_t kUser[] = u"user";
    if (!commandLine)
        return false;
    for (size_t i = 0;; ++i) {
        char16_t c = commandLine[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kUser[i])
            return false;
        if (!c)
            return true;
    }
}

// Inside the scripts' quotes.
std::string Unquoted(const std::string& text)
{
    const std::string quoted = MosselRegistration::Quote(text);
    // Only the first and last characters of Quote's result go; what Quote did to the text between
    // them stays.
    return quoted.substr(1, quoted.size() - 2);
}

} // namespace

long CmosselModule::Lock()
{
    plat::CModuleLock::Lock();
    return plat::CModuleLock::Count();
}

long CmosselModule::Unlock()
{
    plat::CModuleLock::Unlock();
    return plat::CModuleLock::Count();
}

long CmosselModule::GetLockCount() const
{
    return plat::CModuleLock::Count();
}

CRegistrar::Replacements CmosselModule::AddCommonRGSReplacements(const std::string& modulePath)
{
    return {{"APPID", plat::GuidToString(kMosselAppId)}, {"MODULE", Unquoted(modulePath)}};
}

HRESULT CmosselModule::GetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    return MosselClassObjects().GetClassObject(clsid, riid, out);
}

HRESULT CmosselModule::CanUnloadNow() const
{
    // S_FALSE is a success code too, so a caller has to compare with S_OK instead of using
    // SUCCEEDED.
    return GetLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT CmosselModule::RegisterServer(const std::string& modulePath)
{
    const CRegistrar::Replacements replacements = AddCommonRGSReplacements(modulePath);
    HRESULT hr = CRegistrar::Run(MosselRegistration::AppId(), replacements, true, Classes());
    // The first failure ends the loop and skips the type library; what was registered before it
    // stays until Install removes it.
    for (size_t i = 0; SUCCEEDED(hr) && i < MosselRegistration::Classes().size(); ++i)
        hr = CRegistrar::Run(MosselRegistration::ForClass(MosselRegistration::Classes()[i]), replacements, true, Classes());
    if (SUCCEEDED(hr))
        hr = RegisterTypeLib(MosselTypeLib(), modulePath, Classes());
    return hr;
}

HRESULT CmosselModule::UnregisterServer(const std::string& modulePath, bool stopAtFailure)
{
    const CRegistrar::Replacements replacements = AddCommonRGSReplacements(modulePath);
    HRESULT first = S_OK;
    // Keeps the first failure as the result and says whether to go on. With stopAtFailure false
    // the answer stays true, so the later steps still run.
    auto step = [&](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
        return SUCCEEDED(first) || !stopAtFailure;
    };
    bool go = true;
    for (size_t i = 0; go && i < MosselRegistration::Classes().size(); ++i)
        go = step(CRegistrar::Run(MosselRegistration::ForClass(MosselRegistration::Classes()[i]), replacements, false, Classes()));
    if (go)
        go = step(UnRegisterTypeLib(MosselTypeLib(), Classes()));
    // The application id was registered first and goes last, after the classes and the type
    // library.
    if (go)
        step(CRegistrar::Run(MosselRegistration::AppId(), replacements, false, Classes()));
    return first;
}

HRESULT CmosselModule::Install(bool install, const char16_t* commandLine, const std::string& modulePath)
{
    // Set before either direction runs. Nothing here clears it, so it also holds for later calls
    // on the same module object.
    if (IsUser(commandLine))
        m_perUser = true;
    if (!install)
        return UnregisterServer(modulePath);
    const HRESULT hr = RegisterServer(modulePath);
    if (FAILED(hr))
        UnregisterServer(modulePath, false);
    return hr;
}

CmosselModule& TheMosselModule()
{
    static CmosselModule module;
    return module;
}
