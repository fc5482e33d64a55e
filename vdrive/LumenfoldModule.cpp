// The drive's module object (LumenfoldModule.h).
#include "LumenfoldModule.h"

#include "LumenfoldClasses.h"
#include "RegistrationScripts.h"
#include "VDModule.h"

#include "Logger/FuncTrace.h"
#include "platform/com/ComObject.h"
#include "platform/misc/TextLog.h"

namespace {

// True only when the whole command line is "user", with ASCII case ignored; null, an empty string,
// or extra spaces give false.
bool IsUser(const char16_t* commandLine)
{
    static constexpr char16_t kUser[] = u"user";
    if (!commandLine)
        return false;
    for (size_t i = 0;; ++i) {
        char16_t c = commandLine[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        // The terminator is compared like any other character, which keeps both reads in bounds.
        // "USER" matches through index 4, where both are zero, and returns true; "users" differs
        // at index 4 and "use" at index 3.
        if (c != kUser[i])
            return false;
        if (!c)
            return true;
    }
}

} // namespace

// Runs the registered functions last added first, so a later one can still rely on what an earlier
// one cleans up. They run with m_lock held, and the mutex is not recursive, so a termination
// function must not call AddTermFunc.
CLumenfoldModule::~CLumenfoldModule()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_termFuncs.rbegin(); it != m_termFuncs.rend(); ++it)
        it->first(it->second);
    m_termFuncs.clear();
}

// The count is read in a second call, so another thread may have changed it in between; treat the
// result as a snapshot. DllCanUnloadNow does not consult it.
long CLumenfoldModule::Lock()
{
    plat::CModuleLock::Lock();
    return plat::CModuleLock::Count();
}

long CLumenfoldModule::Unlock()
{
    plat::CModuleLock::Unlock();
    return plat::CModuleLock::Count();
}

long CLumenfoldModule::GetLockCount() const
{
    return plat::CModuleLock::Count();
}

void CLumenfoldModule::AddTermFunc(TermFunc func, void* data)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_termFuncs.emplace_back(func, data);
}

CRegistrar::Replacements CLumenfoldModule::Replacements(const std::string& modulePath)
{
    // Both stand inside quotes in the scripts: a quote in the module's path is doubled, or a folder
    // named with one would break every script.
    const std::string quoted = RegistrationScripts::Quote(modulePath);
    // Quote's outer quotes are cut off because the scripts supply their own: a path a'b quoted as
    // 'a''b' goes in as a''b.
    return {{"APPID", kLumenfoldAppId}, {"MODULE", quoted.substr(1, quoted.size() - 2)}};
}

// A module whose initialisation failed refuses every class with E_FAIL before the object map is
// searched.
HRESULT CLumenfoldModule::GetClassObject(const VDModule& module, REFCLSID clsid, REFIID riid, void** out)
{
    if (FAILED(module.InitResult())) {
        if (out)
            *out = nullptr;
        return E_FAIL;
    }
    return CObjectMap::GetClassObject(LumenfoldObjectMap(), clsid, riid, out);
}

// Writes the AppID first, then the classes in table order, and stops at the first failure. What
// was already written stays; Install is the caller that undoes it.
HRESULT CLumenfoldModule::RegisterServer(const std::string& modulePath, RegScope classes)
{
    XLOG_FUNC_TRACE("CLumenfoldModule::RegisterServer");
    const CRegistrar::Replacements replacements = Replacements(modulePath);
    HRESULT hr = CRegistrar::Run(RegistrationScripts::AppId(), replacements, true, classes);
    if (FAILED(hr)) {
        TANSY_LOG(misc::LOG_ERROR, "AppID registration failed: 0x%08X", static_cast<unsigned>(hr));
        return hr;
    }
    for (const CLumenfoldClass& cls : LumenfoldClasses()) {
        hr = CRegistrar::Run(RegistrationScripts::ForClass(cls), replacements, true, classes);
        if (FAILED(hr)) {
            TANSY_LOG(misc::LOG_ERROR, "registration of %s failed: 0x%08X", cls.className, static_cast<unsigned>(hr));
            return hr;
        }
    }
    return S_OK;
}

// Runs the same scripts in removal mode, classes first and the AppID last. The scope must be the
// one used to register.
HRESULT CLumenfoldModule::UnregisterServer(const std::string& modulePath, RegScope classes, bool stopAtFailure)
{
    XLOG_FUNC_TRACE("CLumenfoldModule::UnregisterServer");
    const CRegistrar::Replacements replacements = Replacements(modulePath);
    HRESULT first = S_OK;
    for (const CLumenfoldClass& cls : LumenfoldClasses()) {
        const HRESULT hr = CRegistrar::Run(RegistrationScripts::ForClass(cls), replacements, false, classes);
        if (FAILED(hr)) {
            TANSY_LOG(misc::LOG_ERROR, "unregistration of %s failed: 0x%08X", cls.className, static_cast<unsigned>(hr));
            // Returning here also skips the AppID script. Otherwise the loop goes on and keeps the
            // earliest error: if the third and fifth classes fail, the third's code is returned.
            if (stopAtFailure)
                return hr;
            if (SUCCEEDED(first))
                first = hr;
        }
    }
    const HRESULT hr = CRegistrar::Run(RegistrationScripts::AppId(), replacements, false, classes);
    return SUCCEEDED(first) ? hr : first;
}

HRESULT CLumenfoldModule::Install(bool install, const char16_t* commandLine, const std::string& modulePath)
{
    XLOG_FUNC_TRACE("CLumenfoldModule::Install");
    const RegScope classes = IsUser(commandLine) ? RegScope::User : RegScope::Classes;
    if (!install)
        return UnregisterServer(modulePath, classes);
    const HRESULT hr = RegisterServer(modulePath, classes);
    // Removal must run past failures here, since classes after the failing one may never have been
    // written. Its result is dropped so that the caller sees why registration failed.
    if (FAILED(hr))
        UnregisterServer(modulePath, classes, false);
    return hr;
}
