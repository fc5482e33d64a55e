// A page's run of the module in the test's own process: the module registered in the test's registry
// store, the test's Qt application as the page's thread and event loop, and folders of the test's own
// for the documents (XDG_DOCUMENTS_DIR: "Nimbra", its log), the cache (XDG_CACHE_HOME: the private
// temporary folder) and the host (TANSY_SDK_CONFIG_DIR: Config.ini, sdkconfig.ini). The services are
// the module's singletons, used through their interfaces as a page's host does; Pump runs the page's
// event loop until a result it waits for has arrived.
#pragma once

#include "MosselFixture.h"

#include "automation/CFileLogger.h"

#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

namespace mosseltest {

class MosselPage : public RegisteredMossel
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RegisteredMossel::SetUp());
        App();
        for (const char* folder : {"Documents", "cache", "host"})
            std::filesystem::create_directory(m_dir.File(folder));
        SetEnv("XDG_DOCUMENTS_DIR", m_dir.File("Documents"));
        SetEnv("XDG_CACHE_HOME", m_dir.File("cache"));
        SetEnv("TANSY_SDK_CONFIG_DIR", m_dir.File("host"));
    }
    void TearDown() override
    {
        if (m_app) {
            m_app->exitInstance();
            m_app->Release();
        }
        for (auto& [name, value] : m_savedEnv)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        RegisteredMossel::TearDown();
    }

    // The module's singleton under progId as its interface (one reference, released by the caller).
    template <typename I> static I* Service(const char* progId)
    {
        IDispatch* object = Create(progId);
        I* service = object ? As<I>(object) : nullptr;
        if (object)
            object->Release();
        return service;
    }

    // initInstance as a page starts: the proxy on this thread, the SDK, MOSSEL.log. exitInstance runs
    // at the end of the test.
    ::testing::AssertionResult Start()
    {
        m_app = Service<IXApplication>("mossel.XApplication.1");
        if (!m_app || m_app->initInstance(VARIANT_TRUE) != S_OK)
            return ::testing::AssertionFailure() << "initInstance failed";
        return ::testing::AssertionSuccess();
    }

    // Runs the page's event loop until done() holds; false when it never did.
    static bool Pump(const std::function<bool()>& done)
    {
        return testsupport::WaitUntil([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }

    // MOSSEL.log as text.
    std::string LogText() const
    {
        std::string text = testsupport::ReadFile(m_dir.File("Documents/Nimbra/log/MOSSEL.log"));
        CFileLogger::SwapNibbles(text);
        return text;
    }

    // The private temporary folder of the test's user ("<cache>/Tansy/tmp").
    std::string TempFolder() const { return m_dir.File("cache/Tansy/tmp"); }

    static plat::CBStr B(const std::string& text) { return plat::CBStr(std::string_view(text)); }

    IXApplication* m_app = nullptr;

private:
    void SetEnv(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        m_savedEnv.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::map<std::string, std::optional<std::string>> m_savedEnv;
};

} // namespace mosseltest
