// A page run by mossel-host against the local cloud, as a person's host runs it: the module registered
// in the test's registry store, the host's sdkconfig.ini pointed at the cloud (TANSY_SDK_CONFIG_DIR),
// a documents folder of the test's own, the credential one the cloud issued. The open platform's
// application pair is a test pair both sides read. The page's printed lines show what reached it; the
// cloud's request log (bodies included) shows what the module sent.
#pragma once

#include "MosselFixture.h"

#include "automation/CFileLogger.h"

#include "support/ChildProcess.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <filesystem>
#include <regex>

namespace mosseltest {

class PageCloud : public RegisteredMossel
{
protected:
    using Keys = std::vector<std::pair<std::string, std::string>>;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RegisteredMossel::SetUp());
        ASSERT_TRUE(m_cloud.Start({.extraArgs = {"--log-level", "3"}}));
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_cloud.DataDir(), OpenPlatform()).empty());
        ASSERT_TRUE(WriteClientConfig({}));
        std::filesystem::create_directory(m_dir.File("Documents"));
        m_token = m_cloud.IssueToken(m_cloud.Account(), "PC-MOSSEL-1");
        ASSERT_FALSE(m_token.empty());
    }

    static Keys OpenPlatform()
    {
        return {{"PellowOPApp_key", "mossel-op-key"}, {"PellowOPApp_secret", "mossel-op-secret"}};
    }
    bool WriteClientConfig(const Keys& extra)
    {
        Keys keys = OpenPlatform();
        keys.insert(keys.end(), extra.begin(), extra.end());
        return !testsupport::WriteSdkConfig(m_cloud, m_dir.Path(), keys).empty();
    }

    std::string Credential() const { return m_cloud.Account() + ";" + m_token + ";PC-MOSSEL-1"; }

    // The page's exit code, -1 when it could not run or did not end in time.
    int RunPage(const char* page, const std::vector<std::string>& env = {})
    {
        std::vector<std::string> all = {"TANSY_SDK_CONFIG_DIR=" + m_dir.Path(),
                                        "XDG_DOCUMENTS_DIR=" + m_dir.File("Documents"),
                                        "MOSSEL_CREDENTIAL=" + Credential()};
        all.insert(all.end(), env.begin(), env.end());
        testsupport::ChildProcess host;
        if (!host.Start(MOSSEL_HOST, {std::string(MOSSEL_PAGES) + "/" + page}, all, m_dir.File("out.txt")))
            return -1;
        return host.WaitExit(std::chrono::seconds(120)).value_or(-1);
    }
    std::string Output() { return testsupport::ReadFile(m_dir.File("out.txt")); }
    std::string CloudLog() { return testsupport::ReadFile(m_cloud.LogFile()); }
    // MOSSEL.log as text (its bytes are stored with their halves swapped).
    std::string MosselLog()
    {
        std::string text = testsupport::ReadFile(m_dir.File("Documents/Nimbra/log/MOSSEL.log"));
        CFileLogger::SwapNibbles(text);
        return text;
    }

    // The text of element name in each request of kind root, in order ("" for an empty one).
    static std::vector<std::string> Elements(const std::string& log, const std::string& root,
                                             const std::string& name)
    {
        std::vector<std::string> found;
        const std::regex request("<" + root + ">[\\s\\S]*?</" + root + ">");
        const std::regex element("<" + name + "(?: [^>]*)?>([^<]*)</" + name + ">|<" + name +
                                 "(?: [^>]*)?/>");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), request); it != std::sregex_iterator();
             ++it) {
            const std::string body = it->str();
            std::string line;
            for (auto e = std::sregex_iterator(body.begin(), body.end(), element);
                 e != std::sregex_iterator(); ++e)
                line += (line.empty() ? "" : ",") + (*e)[1].str();
            found.push_back(line);
        }
        return found;
    }

    testsupport::LocalCloud m_cloud;
    std::string m_token;
};

} // namespace mosseltest
