// Reading the shared values of sdkconfig.ini (see SharedSettings.h).
#include "localcloud/interfaces/SharedSettings.h"

#include "localcloud/Cloud.h"
#include "localcloud/store/AtomicFile.h"

#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace localcloud {

namespace {

// Get takes the first copy of the file it can read and passes its text to FromText, which scans
// line by line and returns the first match. A readable file in the data folder therefore hides the
// one beside the program entirely, even for keys it lacks.
constexpr const char* kFileName = "sdkconfig.ini";

std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // The carriage return counts as blank because getline strips only the line feed of a CRLF
    // file.
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so its returned length bounds the string.
    const std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

} // namespace

std::string CSharedSettings::FromText(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inSection = strcasecmp(line.c_str(), "[SDK]") == 0;
            continue;
        }
        // Only the first '=' splits, so "key = a=b" gives "a=b".
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos &&
            strcasecmp(Trim(line.substr(0, eq)).c_str(), key.c_str()) == 0)
            return Trim(line.substr(eq + 1));
    }
    return {};
}

std::string CSharedSettings::Get(const CCloud& cloud, const std::string& key)
{
    std::string text;
    if (!ReadWholeFile(cloud.DataDir() + "/" + kFileName, text) &&
        !ReadWholeFile(ProgramFolder() + "/" + kFileName, text))
        return {};
    return FromText(text, key);
}

} // namespace localcloud
