// The names of an MMS message's attachment files (MmsFileNames.h).
#include "MmsFileNames.h"

namespace mms {

// Derives names by text alone and touches no file. Types are compared exactly, case included, and
// an empty extension from extensionForType tells attachFileName to keep the name.
bool isImageType(const std::string& type)
{
    const size_t slash = type.find('/');
    return slash != std::string::npos && slash > 0 && type.compare(0, slash, "image") == 0;
}

std::string extensionForType(const std::string& type)
{
    if (type == "text/html")
        return ".html";
    if (type == "application/xml" || type == "application/smil" || type == "text/xml")
        return ".xml";
    if (type == "text/css")
        return ".css";
    if (type == "text/plain")
        return ".txt";
    return {};
}

std::string attachFileName(const std::string& type, const std::string& name)
{
    const std::string extension = extensionForType(type);
    if (extension.empty())
        return name;
    const size_t dot = name.rfind('.');
    // "a.b.txt" as text/html becomes "a.b.html"; in ".css" the dot at 0 starts the name, so
    // text/css gives ".css.css".
    if (dot != std::string::npos && dot > 0)
        return name.substr(0, dot) + extension;
    return name + extension;
}

std::string lastComponent(const std::string& name)
{
    const size_t slash = name.rfind('/');
    // Without a slash the name is already one component; a trailing slash leaves an empty text.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string numberedName(const std::string& name, int n)
{
    const std::string suffix = "-" + std::to_string(n);
    const size_t dot = name.rfind('.');
    // Without a dot the suffix goes last: "note" with 2 becomes "note-2".
    if (dot == std::string::npos)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

} // namespace mms
