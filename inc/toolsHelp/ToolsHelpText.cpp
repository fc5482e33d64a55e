// CToolsHelp's text helpers: replacing every occurrence of a text, and the status code of an HTTP
// response head (see ToolsHelp.h).
#include "inc/toolsHelp/ToolsHelp.h"

#include <cstdlib>

void CToolsHelp::stringReplace(std::string& text, std::string pattern, std::string replacement)
{
    if (pattern.empty())
        return;
    for (size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
}

int CToolsHelp::GetReturnCode(const std::string& head)
{
    const size_t http = head.find("HTTP");
    if (http == std::string::npos)
        return -1;
    const size_t first = head.find(' ', http);
    if (first == std::string::npos)
        return -1;
    const size_t second = head.find(' ', first + 1);
    if (second == std::string::npos)
        return -1;
    return std::atoi(head.substr(first + 1, second - first - 1).c_str());
}
