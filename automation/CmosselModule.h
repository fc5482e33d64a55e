// Mossel's module object: the lock count, the registrar's replacements, registration of the
// application id, the 29 classes and the type library, DllInstall's per-user switch, and the class
// objects. One instance per loaded module (TheMosselModule()).
//
// The system guards registration with a thread-locale switch and keeps its scripts and its type
// library as resources of the DLL; here the scripts are written from the class table and the type
// library is built into the module (MosselTypeLib.h), which write the same keys. There is no thread
// locale to switch.
#pragma once

#include "platform/com/ClassRegistrar.h"
#include "platform/com/Registrar.h"

#include <atomic>
#include <string>

class CmosselModule
{
public:
    long Lock();
    long Unlock();
    long GetLockCount() const;

    // "APPID" and "MODULE" for the module at modulePath, as every script of the module is run with.
    static CRegistrar::Replacements AddCommonRGSReplacements(const std::string& modulePath);

    // The class object of clsid, made on first request and kept; CLASS_E_CLASSNOTAVAILABLE outside the map.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** out);
    // S_OK when nothing but the module's own caches holds an object and nobody locks the module.
    HRESULT CanUnloadNow() const;
    // The application id, the classes in map order, then the type library; the first failure ends
    // the run and is returned.
    HRESULT RegisterServer(const std::string& modulePath);
    // The classes and the type library, then the application id. With stopAtFailure the first failure
    // ends the run; without, every step runs (the clean-up after a failed registration) and the first
    // failure is returned.
    HRESULT UnregisterServer(const std::string& modulePath, bool stopAtFailure = true);
    // DllInstall: the command line "user" (any case, nothing more) sends this and every later
    // registration of the process to the current user's classes; registers (undoing a failed
    // registration) or unregisters as install says.
    HRESULT Install(bool install, const char16_t* commandLine, const std::string& modulePath);

    RegScope Classes() const { return m_perUser ? RegScope::User : RegScope::Classes; }

private:
    std::atomic<bool> m_perUser{false};
};

CmosselModule& TheMosselModule();
