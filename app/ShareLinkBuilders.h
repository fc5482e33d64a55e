// The addresses a created share link is passed on with: the share pages of three microblog services
// (opened in the browser, the link and the share text as query values) and a "mailto:" address for the
// desktop's mail program. Nothing here opens anything: the link panels open what these build.
//
// The pages' hosts, the applications' keys, the operator page's source value and the service's home
// page are settings of Config.ini (section "Tansy"); a key that is missing keeps the value below. An
// empty host builds no address.
#pragma once

#include <string>

struct tagShareSettings
{
    std::string operatorHost;                                  // "OperatorMicroblogHost"
    std::string operatorAppKey = "9e41b0a3f57d28c6e0b93a1f64d7c250"; // "OperatorMicroblogAppKey"
    std::string operatorSrc = "3498982718341";                 // "OperatorMicroblogSrc"
    std::string sinaHost;                                      // "SinaMicroblogHost"
    std::string sinaAppKey = "4638052973";                     // "SinaMicroblogAppKey"
    std::string tencentHost;                                   // "TencentMicroblogHost"
    std::string tencentAppKey = "375904286";                   // "TencentMicroblogAppKey"
    std::string homePage;                                      // "ServiceHomePage"

    // The settings of the file at iniPath over the defaults above.
    static tagShareSettings Read(const std::string& iniPath);
};

namespace ShareLink {

// The share pages (UTF-8 in, the address out; empty without a host). The share text is the title with
// the name, followed by the code text when there is a code; it and the link are query values, each
// encoded whole, so a link's own "&" or "#" stays inside it.
std::string OperatorMicroblog(const tagShareSettings& settings, const std::string& code, const std::string& name,
                              const std::string& link);
std::string SinaMicroblog(const tagShareSettings& settings, const std::string& code, const std::string& name,
                          const std::string& link);
std::string TencentMicroblog(const tagShareSettings& settings, const std::string& code, const std::string& name,
                             const std::string& link);

// "mailto:?subject=…&body=…" with the subject and the three lines of the body encoded (lines end in
// CR LF). mailHandler is the command of the desktop's mail program: the NetEase mail client ("网易闪电邮")
// takes the whole address encoded once more.
std::string Mailto(const tagShareSettings& settings, const std::string& name, const std::string& link,
                   const std::string& mailHandler);

} // namespace ShareLink
