// The autostart entry (AutoStart.h). The Exec value is written in two layers, as the desktop-entry
// format reads it: the argument quoted (", `, $ and \ escaped inside the quotes, % doubled), then the
// whole value escaped as a string value (\ doubled). Reading undoes both in the reverse order.
#include "app/AutoStart.h"

#include "platform/core/FileOps.h"
#include "platform/core/Folders.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace autostart {

namespace {

constexpr char kAutoRunArg[] = "/AUTORUN";

std::string QuoteArgument(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string EscapeValue(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string UnescapeValue(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const char next = text[++i];
        plain += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return plain;
}

// The first argument of an Exec value already unescaped as a string value.
std::string FirstArgument(const std::string& exec)
{
    std::string arg;
    size_t i = 0;
    if (!exec.empty() && exec[0] == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            arg += exec[i];
        }
    } else {
        arg = exec.substr(0, exec.find(' '));
    }
    std::string plain;
    for (size_t k = 0; k < arg.size(); ++k) {
        plain += arg[k];
        if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%')
            ++k;
    }
    return plain;
}

} // namespace

std::string EntryPath()
{
    return plat::Folders::ConfigDir() + "/autostart/Nimbra.desktop";
}

std::string ExecLine(const std::string& program)
{
    return EscapeValue(QuoteArgument(program) + " " + kAutoRunArg);
}

bool Enable(const std::string& program)
{
    // A line break would end the Exec line and start a key of its own.
    if (program.empty() || program.find_first_of("\r\n") != std::string::npos)
        return false;
    const std::string path = EntryPath();
    if (!plat::Folders::MakeDirs(plat::Folders::ConfigDir() + "/autostart"))
        return false;
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Nimbra\n"
               "Exec="
            << ExecLine(program)
            << "\n"
               "X-GNOME-Autostart-enabled=true\n";
        out.flush();
        if (!out) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (plat::ReplaceFile(temp, path) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool Disable()
{
    return ::unlink(EntryPath().c_str()) == 0 || errno == ENOENT;
}

std::string EntryProgram()
{
    std::ifstream in(EntryPath());
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.rfind("Exec=", 0) == 0)
            return FirstArgument(UnescapeValue(line.substr(5)));
    }
    return {};
}

bool StartsProgram(const std::string& program)
{
    return !program.empty() && EntryProgram() == program;
}

} // namespace autostart
