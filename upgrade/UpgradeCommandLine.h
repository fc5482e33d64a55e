// CUpgradeCommandLineInfo: the upgrader's switches, for runs by hand (the GUI program passes none):
// "/proxy" host, "/port" port, "/u" user, "/p" password and "/?" (help). A switch may also begin with
// "-"; names are compared with case, so "/PROXY" is no switch and its value goes to the switch seen
// before it. A value given before the first switch belongs to none and is ignored.
#pragma once

#include <map>
#include <string>
#include <vector>

enum EUpgradeSwitch
{
    UPGRADE_SWITCH_PROXY = 0,
    UPGRADE_SWITCH_PORT = 1,
    UPGRADE_SWITCH_USER = 2,
    UPGRADE_SWITCH_PASSWORD = 3,
    UPGRADE_SWITCH_HELP = 4,
};

class CUpgradeCommandLineInfo
{
public:
    // One argument without its leading "/" or "-" (flag) or as given.
    void ParseParam(const std::string& text, bool flag, bool last);
    void ParseParamFlag(const std::string& name);
    void ParseParamNotFlag(const std::string& value);

    // 1 and the value when the switch was given, else 0 and an empty value.
    int GetOption(int number, std::string& value) const;
    bool Has(int number) const { return m_options.count(number) != 0; }

private:
    std::map<int, std::string> m_options;
    // None until the first switch.
    int m_nCurrent = -1;
};

// Every argument from the second on: a leading "-" or "/" is removed and marks a flag.
void ParseArguments(CUpgradeCommandLineInfo& info, const std::vector<std::string>& args);

// The help text "/?" prints, its lines each ended by a line end but the last.
std::string UpgradeHelpText();
