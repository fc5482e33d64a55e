// The upgrader's command line (UpgradeCommandLine.h).
#include "upgrade/UpgradeCommandLine.h"

// Turns the argument list into a map from switch number to value. A known flag becomes the current
// switch, and each plain argument after it is stored under that switch, so the last value wins.
// Arguments must come in their given order, since m_nCurrent carries over from one call to the
// next.
void CUpgradeCommandLineInfo::ParseParam(const std::string& text, bool flag, bool /*last*/)
{
    if (flag)
        ParseParamFlag(text);
    else
        ParseParamNotFlag(text);
}

void CUpgradeCommandLineInfo::ParseParamFlag(const std::string& name)
{
    static const std::pair<const char*, int> kNames[] = {{"proxy", UPGRADE_SWITCH_PROXY},
                                                         {"port", UPGRADE_SWITCH_PORT},
                                                         {"u", UPGRADE_SWITCH_USER},
                                                         {"p", UPGRADE_SWITCH_PASSWORD},
                                                         {"?", UPGRADE_SWITCH_HELP}};
    for (const auto& [text, number] : kNames) {
        if (name == text) {
            m_nCurrent = number;
            // Help takes no value, so it is entered at once. The others get an entry only with a
            // value: "/proxy" with nothing after it counts as not given.
            if (number == UPGRADE_SWITCH_HELP)
                m_options[number].clear();
            return;
        }
    }
}

void CUpgradeCommandLineInfo::ParseParamNotFlag(const std::string& value)
{
    if (m_nCurrent < 0)
        return;
    m_options[m_nCurrent] = value;
}

int CUpgradeCommandLineInfo::GetOption(int number, std::string& value) const
{
    const auto it = m_options.find(number);
    if (it == m_options.end()) {
        value.clear();
        return 0;
    }
    value = it->second;
    return 1;
}

void ParseArguments(CUpgradeCommandLineInfo& info, const std::vector<std::string>& args)
{
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The test covers values too: one that begins with "-" or "/" is read as a switch name.
        const bool flag = !arg.empty() && (arg[0] == '-' || arg[0] == '/');
        info.ParseParam(flag ? arg.substr(1) : arg, flag, i + 1 == args.size());
    }
}

std::string UpgradeHelpText()
{
    return "\n/proxy 代理URL\n/port 代理端口\n/u 代理用户\n/p 代理密码\n/? 使用帮助";
}
