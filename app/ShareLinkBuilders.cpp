// tagShareSettings and the ShareLink builders (see ShareLinkBuilders.h).
#include "app/ShareLinkBuilders.h"

#include "Public/inc/Untils/IniFile.h"
#include "Public/inc/Untils/StringConvert.h"

namespace {

// Composes share addresses as plain strings, with Read laying the settings file's values over the
// struct's defaults. The three page builders follow one pattern: they give an empty string without
// a host, and otherwise join the host, a fixed path and separately encoded query values, taking
// the title and code text from ShareQueryText. Mailto writes its own three-line body and uses only
// the home page from the settings.
constexpr const char* kShareSection = "Tansy";
constexpr const char* kShareTitle = "我通过@BrindleNimbra 分享了“%s”，赶快来下载吧 !";
constexpr const char* kShareCodeText = "提取码：";
constexpr const char* kShareMailSubject = "Brindle文件分享";
constexpr const char* kShareMailLine1 = "我通过Brindle给你分享了【%s】，赶快来看看啊!";
constexpr const char* kShareMailLine2 = "下载地址为：";
constexpr const char* kShareMailLine3 =
    "Brindle是Quorlane为客户打造的跨平台、跨终端的一站式的云端数字生活中心，快来体验吧！【QuorlaneBrindle】";
constexpr const char* kShareNetEaseMail = "网易闪电邮";

// The text with its one "%s" replaced by value (as text: a "%" in the value stays as it is).
std::string ShareWithValue(const char* text, const std::string& value)
{
    std::string out = text;
    // The search runs once, before the value goes in, so a name such as "a%sb" is not taken for
    // another mark. A text without the mark comes back unchanged.
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

// The title, with the code text behind it when there is a code, as one query value.
std::string ShareQueryText(const std::string& code, const std::string& name)
{
    std::string text = UrlEncode(ShareWithValue(kShareTitle, name));
    // Nothing unencoded goes between the two parts, so they stay one query value. Without a code
    // the label is left out too.
    if (!code.empty())
        text += UrlEncode(kShareCodeText + code);
    return text;
}

// Replaces value only when the file gives a non-empty text, so a key that is present but blank
// also keeps its default.
void ShareSetting(const CIniFile& ini, const char* key, std::string& value)
{
    const std::string read = ini.GetString(kShareSection, key);
    if (!read.empty())
        value = read;
}

} // namespace

tagShareSettings tagShareSettings::Read(const std::string& iniPath)
{
    tagShareSettings settings;
    CIniFile ini;
    // On failure the defaults go back: the hosts are empty in them, so all three page builders
    // then return an empty string.
    if (!ini.SetFileName(iniPath))
        return settings;
    ShareSetting(ini, "OperatorMicroblogHost", settings.operatorHost);
    ShareSetting(ini, "OperatorMicroblogAppKey", settings.operatorAppKey);
    ShareSetting(ini, "OperatorMicroblogSrc", settings.operatorSrc);
    ShareSetting(ini, "SinaMicroblogHost", settings.sinaHost);
    ShareSetting(ini, "SinaMicroblogAppKey", settings.sinaAppKey);
    ShareSetting(ini, "TencentMicroblogHost", settings.tencentHost);
    ShareSetting(ini, "TencentMicroblogAppKey", settings.tencentAppKey);
    ShareSetting(ini, "ServiceHomePage", settings.homePage);
    return settings;
}

namespace ShareLink {

std::string OperatorMicroblog(const tagShareSettings& settings, const std::string& code, const std::string& name,
                              const std::string& link)
{
    if (settings.operatorHost.empty())
        return std::string();
    // The host goes in unencoded and must be bare, as the scheme and the path are added around it.
    return "http://" + settings.operatorHost + "/apps/share/share.php?app_key=" + UrlEncode(settings.operatorAppKey) +
           "&app_text=" + ShareQueryText(code, name) + "&app_link=" + UrlEncode(link) +
           "&src=" + UrlEncode(settings.operatorSrc);
}

std::string SinaMicroblog(const tagShareSettings& settings, const std::string& code, const std::string& name,
                          const std::string& link)
{
    if (settings.sinaHost.empty())
        return std::string();
    return "http://" + settings.sinaHost + "/share/share.php?title=" + ShareQueryText(code, name) +
           "&url=" + UrlEncode(link) + "&appkey=" + UrlEncode(settings.sinaAppKey);
}

std::string TencentMicroblog(const tagShareSettings& settings, const std::string& code, const std::string& name,
                             const std::string& link)
{
    if (settings.tencentHost.empty())
        return std::string();
    // The fixed path already holds two query values, so the title joins with "&" rather than "?".
    return "http://" + settings.tencentHost + "/index.php?c=share&a=index&title=" + ShareQueryText(code, name) +
           "&url=" + UrlEncode(link) + "&appkey=" + UrlEncode(settings.tencentAppKey);
}

std::string Mailto(const tagShareSettings& settings, const std::string& name, const std::string& link,
                   const std::string& mailHandler)
{
    // The body is put together as plain text and encoded once as a whole below, so the link must
    // not be encoded here.
    const std::string body = ShareWithValue(kShareMailLine1, name) + "\r\n" + kShareMailLine2 + link + "\r\n" + kShareMailLine3 +
                             settings.homePage;
    const std::string address = "mailto:?subject=" + UrlEncode(kShareMailSubject) + "&body=" + UrlEncode(body);
    // The name may stand anywhere in the command; an empty handler gets the address encoded once.
    if (mailHandler.find(kShareNetEaseMail) != std::string::npos)
        return UrlEncode(address);
    return address;
}

} // namespace ShareLink
