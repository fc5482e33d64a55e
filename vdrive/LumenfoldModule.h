// The drive's module object: its lock count, the functions run when the module ends, the registrar's
// replacements, and the work of the exports over the object map (LumenfoldClasses.h). One instance per
// loaded module (TheLumenfoldModule()).
#pragma once

#include "platform/com/ClassRegistrar.h"
#include "platform/com/Registrar.h"

#include <mutex>
#include <string>
#include <vector>

class VDModule;

class CLumenfoldModule
{
public:
    using TermFunc = void (*)(void* data);

    CLumenfoldModule() = default;
    CLumenfoldModule(const CLumenfoldModule&) = delete;
    CLumenfoldModule& operator=(const CLumenfoldModule&) = delete;
    // Runs the termination functions, the last added first.
    ~CLumenfoldModule();

    long Lock();
    long Unlock();
    long GetLockCount() const;
    void AddTermFunc(TermFunc func, void* data);

    // "APPID", and "MODULE" for the module at modulePath (quoted as the scripts quote texts).
    static CRegistrar::Replacements Replacements(const std::string& modulePath);

    // The class object of clsid from the object map; a class outside the map or not built yet is
    // refused with CLASS_E_CLASSNOTAVAILABLE, and every class with E_FAIL when the module's start-up
    // failed (its objects would find no allocator or paths).
    static HRESULT GetClassObject(const VDModule& module, REFCLSID clsid, REFIID riid, void** out);
    // The AppID, then each class in map order; the first failure ends the run and is returned.
    static HRESULT RegisterServer(const std::string& modulePath, RegScope classes);
    // Each class in map order, then the AppID. With stopAtFailure the first failure ends the run;
    // without, every step runs (the clean-up after a failed registration) and the first failure is
    // returned.
    static HRESULT UnregisterServer(const std::string& modulePath, RegScope classes, bool stopAtFailure = true);
    // DllInstall: "user" (any case, nothing more) registers per user; registers or unregisters as
    // install says, and a failed registration is undone.
    static HRESULT Install(bool install, const char16_t* commandLine, const std::string& modulePath);

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<TermFunc, void*>> m_termFuncs;
};

CLumenfoldModule& TheLumenfoldModule();
