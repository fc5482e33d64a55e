// The services a page starts with, driven through the module as a page drives them: the account's
// settings (user.dat) and the global ones (an INI file), the sign-in with the messenger credential,
// and initInstance's log folder, log level and account settings. Each test has its own documents
// folder (XDG_DOCUMENTS_DIR) and host folder (TANSY_SDK_CONFIG_DIR, where Config.ini lies).
#include "MosselFixture.h"

#include "automation/CFileLogger.h"
#include "platform/core/Folders.h"
#include "sdk/KestrelSdk.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using mosseltest::RegisteredMossel;
namespace fs = std::filesystem;

class MosselServices : public RegisteredMossel
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RegisteredMossel::SetUp());
        mosseltest::App();
        fs::create_directory(Docs());
        fs::create_directory(m_dir.File("host"));
        if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"))
            m_savedDocs = docs;
        setenv("XDG_DOCUMENTS_DIR", Docs().c_str(), 1);
        setenv("TANSY_SDK_CONFIG_DIR", m_dir.File("host").c_str(), 1);
        m_config = Service<IXConfig>("mossel.XConfig.1");
        m_login = Service<IXLogin>("mossel.XLogin.1");
        m_app = Service<IXApplication>("mossel.XApplication.1");
    }
    void TearDown() override
    {
        for (IUnknown* service : {static_cast<IUnknown*>(m_config), static_cast<IUnknown*>(m_login),
                                  static_cast<IUnknown*>(m_app)})
            if (service)
                service->Release();
        unsetenv("TANSY_SDK_CONFIG_DIR");
        if (m_savedDocs)
            setenv("XDG_DOCUMENTS_DIR", m_savedDocs->c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
        RegisteredMossel::TearDown();
    }

    template <typename I> I* Service(const char* progId)
    {
        IDispatch* object = Create(progId);
        I* service = object ? As<I>(object) : nullptr;
        if (object)
            object->Release();
        return service;
    }

    std::string Docs() const { return m_dir.File("Documents"); }

    // getUserConfig's answer: {HRESULT, text}.
    std::pair<HRESULT, std::string> GetUser(const std::string& section, const std::string& key,
                                            const std::string& def)
    {
        plat::CBStr value;
        const HRESULT hr = m_config->getUserConfig(B(section).Get(), B(key).Get(), B(def).Get(), value.Out());
        return {hr, plat::Utf8FromBStr(value.Get())};
    }
    LONG SetUser(const std::string& section, const std::string& key, const std::string& value)
    {
        LONG result = 99;
        EXPECT_EQ(m_config->setUserConfig(B(section).Get(), B(key).Get(), B(value).Get(), &result), S_OK);
        return result;
    }
    HRESULT OpenAccount(const std::string& account) { return m_config->initUserConfig(B(account).Get()); }

    static plat::CBStr B(const std::string& text) { return plat::CBStr(std::string_view(text)); }

    std::optional<std::string> m_savedDocs;
    IXConfig* m_config = nullptr;
    IXLogin* m_login = nullptr;
    IXApplication* m_app = nullptr;
};

TEST_F(MosselServices, AccountSettingsKeepEveryValueAsItWasGiven)
{
    ASSERT_EQ(OpenAccount("13800138000"), S_OK);
    EXPECT_TRUE(fs::is_regular_file(Docs() + "/Nimbra/13800138000/user.dat"));
    const std::string values[] = {"'", "''", "x'); drop table t_user_config;--", std::string(600, 'v'),
                                  "\xE4\xB8\xAD\xE6\x96\x87 100%s %d", ""};
    int n = 0;
    for (const std::string& value : values) {
        const std::string key = "key'" + std::to_string(n++);
        EXPECT_EQ(SetUser("sec'tion", key, value), 0) << value;
        EXPECT_EQ(GetUser("sec'tion", key, "other"), std::make_pair(S_OK, value)) << value;
        // A second write updates the row.
        EXPECT_EQ(SetUser("sec'tion", key, value + "!"), 0) << value;
        EXPECT_EQ(GetUser("sec'tion", key, "other"), std::make_pair(S_OK, value + "!")) << value;
    }
    // The same settings after the file is opened again.
    ASSERT_EQ(OpenAccount("13800138000"), S_OK);
    EXPECT_EQ(GetUser("sec'tion", "key'2", "other"), std::make_pair(S_OK, values[2] + "!"));
}

TEST_F(MosselServices, TheFirstDefaultSticks)
{
    ASSERT_EQ(OpenAccount("13800138001"), S_OK);
    EXPECT_EQ(GetUser("view", "sort", "first"), std::make_pair(S_OK, std::string("first")));
    EXPECT_EQ(GetUser("view", "sort", "second"), std::make_pair(S_OK, std::string("first")));
    // Settings are the account's own.
    ASSERT_EQ(OpenAccount("13800138002"), S_OK);
    EXPECT_EQ(GetUser("view", "sort", "third"), std::make_pair(S_OK, std::string("third")));
}

// A name that is not one plain folder name is refused before any folder is made, and the settings of
// the account open before are closed: nothing is read or written until the next good account.
TEST_F(MosselServices, AnAccountThatIsNoPlainNameIsRefusedBeforeAnyFolderIsTouched)
{
    for (const char* account : {"../x", "..", ".", "", "a/b", "a\x01"}) {
        ASSERT_EQ(OpenAccount("13800138003"), S_OK);
        EXPECT_EQ(OpenAccount(account), E_FAIL) << account;
        EXPECT_EQ(SetUser("s", "k", "v"), -1) << account;
        EXPECT_EQ(GetUser("s", "k", "d"), std::make_pair(S_FALSE, std::string())) << account;
        std::vector<std::string> names = plat::Folders::Names(Docs() + "/Nimbra");
        EXPECT_EQ(names, std::vector<std::string>{"13800138003"}) << account;
        EXPECT_EQ(plat::Folders::Names(Docs()), std::vector<std::string>{"Nimbra"}) << account;
    }
}

// "Nimbra" taken by a file: the account's settings cannot be had, and no other place is used.
TEST_F(MosselServices, ANimbraFileRefusesTheAccountSettings)
{
    std::ofstream(Docs() + "/Nimbra") << "a file";
    EXPECT_EQ(OpenAccount("13800138004"), E_FAIL);
    EXPECT_EQ(SetUser("s", "k", "v"), -1);
    EXPECT_EQ(plat::Folders::Names(Docs()), std::vector<std::string>{"Nimbra"});
    EXPECT_EQ(testsupport::ReadFile(Docs() + "/Nimbra"), "a file");
}

TEST_F(MosselServices, GlobalSettingsGiveTheDefaultForAMissingKey)
{
    const std::string ini = m_dir.File("global.ini");
    auto get = [&](const std::string& key, const std::string& def) {
        plat::CBStr value;
        EXPECT_EQ(m_config->getGlobalConfig(B("All").Get(), B(key).Get(), B(def).Get(), value.Out()), S_OK);
        return plat::Utf8FromBStr(value.Get());
    };
    auto set = [&](const std::string& key, const std::string& value) {
        LONG result = 99;
        EXPECT_EQ(m_config->setGlobalConfig(B("All").Get(), B(key).Get(), B(value).Get(), &result), S_OK);
        return result;
    };
    // No file named: nothing is read or written.
    ASSERT_EQ(m_config->initGlobalConfig(B("").Get()), S_OK);
    EXPECT_EQ(set("Theme", "dark"), 0);
    EXPECT_EQ(get("Theme", "light"), "light");

    ASSERT_EQ(m_config->initGlobalConfig(B(ini).Get()), S_OK);
    EXPECT_EQ(get("Missing", "the default"), "the default");
    EXPECT_EQ(set("Theme", "dark"), 1);
    EXPECT_EQ(get("Theme", "light"), "dark");
    EXPECT_NE(testsupport::ReadFile(ini).find("Theme=dark"), std::string::npos);
    // A null value deletes the key.
    LONG result = 0;
    EXPECT_EQ(m_config->setGlobalConfig(B("All").Get(), B("Theme").Get(), nullptr, &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(get("Theme", "light"), "light");
}

// The credential "user;token;deviceId": the user becomes the account, whose settings open, and the SDK
// takes the three texts. Without a user or a token nothing changes.
TEST_F(MosselServices, TheCredentialSignsTheAccountIn)
{
    struct Case
    {
        const char* credential;
        LONG result;
        const char* account; // after the call
        const char* token;   // the SDK's token after the call
    };
    const Case cases[] = {
        {"13900000001;tok-1;PC-1", 0, "13900000001", "tok-1"},
        {"13900000002;tok-2;PC-2;more;text", 0, "13900000002", "tok-2"},
        {";tok-3;PC-3", -1, "13900000002", "tok-2"},
        {"13900000004;;PC-4", -1, "13900000002", "tok-2"},
        {"13900000005", -1, "13900000002", "tok-2"},
        {"", -1, "13900000002", "tok-2"},
    };
    for (const Case& c : cases) {
        LONG result = 99;
        EXPECT_EQ(m_login->loginByChirrupCredential(B(c.credential).Get(), nullptr, &result), S_OK);
        EXPECT_EQ(result, c.result) << c.credential;
        plat::CBStr account;
        m_login->get_account(account.Out());
        EXPECT_EQ(plat::Utf8FromBStr(account.Get()), c.account) << c.credential;
        std::string token;
        getTokenByDomain("AAS", token);
        EXPECT_EQ(token, c.token) << c.credential;
    }
    EXPECT_EQ(plat::Folders::Names(Docs() + "/Nimbra").size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(Docs() + "/Nimbra/13900000002/user.dat"));
    // The settings now are the signed-in account's.
    EXPECT_EQ(SetUser("s", "k", "v"), 0);
}

// initInstance: the log folder, MOSSEL.log at the host's LogLevel (Config.ini, section "All").
TEST_F(MosselServices, TheLogLevelOfTheHostsConfigIni)
{
    struct Case
    {
        const char* level; // null: no Config.ini
        bool lines;        // the start line is written
        bool source;       // lines carry function, file and line
        bool debug;        // the sign-in's DEBUG line is written
    };
    const Case cases[] = {
        {nullptr, true, false, false}, {"2", true, false, false}, {"1", true, true, true},
        {"0", true, true, true},       {"7", false, false, false}, {"-1", false, false, false},
    };
    const std::string log = Docs() + "/Nimbra/log/MOSSEL.log";
    for (const Case& c : cases) {
        fs::remove(log);
        fs::remove(m_dir.File("host/Config.ini"));
        if (c.level)
            std::ofstream(m_dir.File("host/Config.ini")) << "[All]\nLogLevel=" << c.level << "\n";
        ASSERT_EQ(m_app->initInstance(VARIANT_TRUE), S_OK);
        LONG result = 99;
        m_login->loginByChirrupCredential(B("13900000010;tok;PC").Get(), nullptr, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(m_app->exitInstance(), S_OK);
        std::string text = testsupport::ReadFile(log);
        CFileLogger::SwapNibbles(text);
        const char* label = c.level ? c.level : "none";
        EXPECT_EQ(text.find("===============[InitProxy]===============") != std::string::npos, c.lines) << label << text;
        EXPECT_EQ(text.find("CXApplication::initInstance") != std::string::npos, c.source) << label << text;
        EXPECT_EQ(text.find("Call Kestrel_SDK::loginAasServer, RetCode: 0") != std::string::npos, c.debug)
            << label << text;
        EXPECT_EQ(text.find("tok"), std::string::npos) << "no token in the log";
    }
}

TEST_F(MosselServices, ANimbraFileFailsInitInstanceAndNothingElse)
{
    std::ofstream(Docs() + "/Nimbra") << "a file";
    EXPECT_EQ(m_app->initInstance(VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(plat::Folders::Names(Docs()), std::vector<std::string>{"Nimbra"});
    EXPECT_EQ(testsupport::ReadFile(Docs() + "/Nimbra"), "a file");
}

// The account the login service knows opens its settings at the start; without one, none is touched.
TEST_F(MosselServices, InitInstanceOpensTheKnownAccountsSettingsOnly)
{
    for (const char* account : {"", "13900000020"}) {
        m_login->put_account(B(account).Get());
        ASSERT_EQ(m_app->initInstance(VARIANT_TRUE), S_OK);
        EXPECT_EQ(m_app->exitInstance(), S_OK);
        std::vector<std::string> names = plat::Folders::Names(Docs() + "/Nimbra");
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            *account ? std::vector<std::string>{"13900000020", "log"} : std::vector<std::string>{"log"};
        EXPECT_EQ(names, expected) << account;
    }
    EXPECT_TRUE(fs::is_regular_file(Docs() + "/Nimbra/13900000020/user.dat"));
}

} // namespace
