// Fixture of the upgrader's integration tests: a local cloud whose upgrade server serves a package set
// by the test, the transport trusting the cloud's CA, and a download module that retries at once
// (attempts without pauses) and runs no diagnosis. Helpers: set the package, read the ranges the
// server saw, and a small installer script that records its arguments in a marker file.
#pragma once

#include "upgrade/DownloadState.h"
#include "upgrade/NetworkModule.h"

#include "inc/http/HttpXSettings.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "support/TempDir.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace upgradetest {

// An installer that writes its arguments into $TANSY_TEST_INSTALLER_MARKER (whole, by a rename).
inline std::string InstallerScript(const std::string& tag)
{
    return "#!/bin/sh\n# " + tag + "\nprintf '%s\\n' \"$@\" > \"$TANSY_TEST_INSTALLER_MARKER.new\" && "
           "mv \"$TANSY_TEST_INSTALLER_MARKER.new\" \"$TANSY_TEST_INSTALLER_MARKER\"\n";
}

// Bytes that differ at every offset, so a payload stored at a wrong offset shows.
inline std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

inline tagDownloadState HeaderOf(const std::string& path)
{
    tagDownloadState header = ZeroState();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
            header = ZeroState();
        close(fd);
    }
    return header;
}

class UpgradeCloudTest : public testsupport::LocalCloudTest
{
protected:
    void SetUp() override
    {
        LocalCloudTest::SetUp();
        CHttpXSettings::SetCaBundle(m_cloud.CaFile());
        m_module.SetRetry(3, 0);
        m_module.SetDiagnosis(false);
    }

    // The package the server offers; its upper-case MD5.
    std::string SetPackage(const std::string& name, const std::string& data, bool noLength = false)
    {
        Json::Value in;
        in["name"] = name;
        in["data"] = testsupport::Base64(data);
        in["no_length"] = noLength;
        const auto reply = m_cloud.Control("POST", "/localcloud/control/upgrade", testsupport::JsonText(in));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return testsupport::ParseJson(reply.body)["md5"].asString();
    }

    std::string PackageUrl(const std::string& name, bool https = false) const
    {
        return (https ? m_cloud.HttpsUrl() : m_cloud.HttpUrl()) + "/upgrade/package/" + name;
    }

    // The Range headers of the GETs the package server saw, in order.
    std::vector<std::string> Ranges()
    {
        std::vector<std::string> ranges;
        const auto reply = m_cloud.Control("GET", "/localcloud/control/upgrade/requests");
        const Json::Value answer = testsupport::ParseJson(reply.body);
        for (const Json::Value& row : answer["requests"])
            if (row["method"].asString() == "GET")
                ranges.push_back(row["range"].asString());
        return ranges;
    }

    testsupport::TempDir m_dir;
    CNetworkModule m_module{"", 0, "", ""};
};

} // namespace upgradetest
