// A registry store of the test's own (both hives in a temporary folder, set through the environment so
// that the loaded module's copy of the registry layer sees it too), Mossel loaded as a host loads it,
// and helpers to drive its objects as a script does: by ProgID, by name and through IDispatch::Invoke.
#pragma once

#include "automation/MosselInterfaces.h"
#include "platform/com/BStr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ModuleExports.h"
#include "platform/com/Variant.h"
#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace mosseltest {

using DllInstallFn = HRESULT (*)(BOOL install, const char16_t* commandLine);

inline void* Module()
{
    static void* handle = dlopen(MOSSEL_MODULE, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Fn> Fn Export(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(Module(), name));
}

// The test program's Qt application, made on first use: the proxy of initInstance lives in its event loop.
inline QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "automation_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    return *QCoreApplication::instance();
}

class MosselFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Keep("TANSY_USER_HIVE_DIR", m_user);
        Keep("TANSY_MACHINE_HIVE_DIR", m_machine);
        setenv("TANSY_USER_HIVE_DIR", m_dir.File("user").c_str(), 1);
        setenv("TANSY_MACHINE_HIVE_DIR", m_dir.File("machine").c_str(), 1);
        ASSERT_NE(Module(), nullptr) << dlerror();
    }
    void TearDown() override
    {
        Restore("TANSY_USER_HIVE_DIR", m_user);
        Restore("TANSY_MACHINE_HIVE_DIR", m_machine);
    }

    // A new object (or the singleton) of the class registered under progId, as IDispatch.
    static IDispatch* Create(const char* progId)
    {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
        IDispatch* object = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK)
            << progId;
        return object;
    }

    template <typename I> static I* As(IUnknown* object)
    {
        I* out = nullptr;
        EXPECT_EQ(object->QueryInterface(I::kIid, reinterpret_cast<void**>(&out)), S_OK);
        return out;
    }

    static DISPID IdOf(IDispatch* object, const char* name)
    {
        std::u16string wide = plat::TextCodec::Utf8ToUtf16(name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return SUCCEEDED(hr) ? id : hr;
    }

    // object.name, as a script reads it.
    static HRESULT Get(IDispatch* object, const char* name, VARIANT* result)
    {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return object->Invoke(IdOf(object, name), GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                              result, nullptr, nullptr);
    }

    // object.name = value, as a script writes it.
    static HRESULT Put(IDispatch* object, const char* name, VARIANT value)
    {
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &put, 1, 1};
        return object->Invoke(IdOf(object, name), GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params,
                              nullptr, nullptr, nullptr);
    }

    testsupport::TempDir m_dir;

private:
    struct Saved
    {
        bool had = false;
        std::string value;
    };
    static void Keep(const char* name, Saved& saved)
    {
        if (const char* v = std::getenv(name)) {
            saved.had = true;
            saved.value = v;
        }
    }
    static void Restore(const char* name, const Saved& saved)
    {
        if (saved.had)
            setenv(name, saved.value.c_str(), 1);
        else
            unsetenv(name);
    }

    Saved m_user;
    Saved m_machine;
};

// A module registered machine-wide before each test.
class RegisteredMossel : public MosselFixture
{
protected:
    void SetUp() override
    {
        MosselFixture::SetUp();
        ASSERT_EQ(Export<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
    }
};

} // namespace mosseltest
