// The upgrader's switches: "/" and "-" both mark a switch, names are compared with case (so "/PROXY"
// is none and its value goes to the switch before it), a value before the first switch is ignored,
// a later value replaces an earlier one, and "/?" is seen wherever it stands.
#include "upgrade/UpgradeCommandLine.h"

#include <gtest/gtest.h>

namespace {

std::map<int, std::string> Options(const std::vector<std::string>& args)
{
    CUpgradeCommandLineInfo info;
    std::vector<std::string> argv{"Upgrade"};
    argv.insert(argv.end(), args.begin(), args.end());
    ParseArguments(info, argv);
    std::map<int, std::string> options;
    for (int number = UPGRADE_SWITCH_PROXY; number <= UPGRADE_SWITCH_HELP; ++number) {
        std::string value = "unset";
        if (info.GetOption(number, value))
            options[number] = value;
        else
            EXPECT_EQ(value, "") << "an absent switch gives an empty value";
    }
    return options;
}

} // namespace

TEST(UpgradeCommandLine, SwitchesAndTheirValues)
{
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        std::map<int, std::string> options;
    } cases[] = {
        {"none", {}, {}},
        {"all five", {"/proxy", "h", "/port", "8080", "/u", "me", "/p", "pw"},
         {{UPGRADE_SWITCH_PROXY, "h"}, {UPGRADE_SWITCH_PORT, "8080"}, {UPGRADE_SWITCH_USER, "me"},
          {UPGRADE_SWITCH_PASSWORD, "pw"}}},
        {"a dash works as a slash", {"-proxy", "h"}, {{UPGRADE_SWITCH_PROXY, "h"}}},
        {"capitals are no switch", {"/u", "me", "/PROXY", "h"}, {{UPGRADE_SWITCH_USER, "h"}}},
        {"a value before the first switch is ignored", {"stray", "/u", "me"}, {{UPGRADE_SWITCH_USER, "me"}}},
        {"an unknown switch alone", {"/x", "v"}, {}},
        {"the later value wins", {"/proxy", "a", "b"}, {{UPGRADE_SWITCH_PROXY, "b"}}},
        {"a switch without a value", {"/u"}, {}},
        {"help among others", {"/proxy", "h", "/?", "-u", "me"},
         {{UPGRADE_SWITCH_PROXY, "h"}, {UPGRADE_SWITCH_USER, "me"}, {UPGRADE_SWITCH_HELP, ""}}},
        {"help with a dash", {"-?"}, {{UPGRADE_SWITCH_HELP, ""}}},
        {"an empty argument is a value", {"/p", ""}, {{UPGRADE_SWITCH_PASSWORD, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Options(c.args), c.options);
    }
}

TEST(UpgradeCommandLine, HelpNamesEverySwitch)
{
    EXPECT_EQ(UpgradeHelpText(), "\n/proxy 代理URL\n/port 代理端口\n/u 代理用户\n/p 代理密码\n/? 使用帮助");
}
