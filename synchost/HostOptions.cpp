/*
 * Turns the command line into a HostOptions, with the password and token read from files or the
 * environment. ParseHostOptions walks the arguments once, then checks the required values, and
 * reads secrets last. It returns an empty string on success and otherwise a message for the user,
 * so options may be partly filled when a message comes back. Secrets given directly as arguments
 * are refused. HostUsage builds the matching help text and leaves printing to the caller.
 */
#include "synchost/HostOptions.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The first line of a file, without its line end; false when the file cannot be read.
bool ReadSecret(const std::string& path, std::string& secret)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // An empty file still counts as read and gives an empty secret.
    std::getline(in, secret);
    // getline drops the newline but leaves the carriage return of a file with Windows line ends,
    // which would become part of the secret.
    if (!secret.empty() && secret.back() == '\r')
        secret.pop_back();
    return true;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable gives a null pointer, which a std::string must not be built from; unset
    // and empty look the same to the caller.
    return value ? value : "";
}

} // namespace

std::string ParseHostOptions(const std::vector<std::string>& args, HostOptions& options)
{
    options = HostOptions{};
    options.cloudFolder = "Tansy sync";
    std::string passwordFile, tokenFile;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            // Help ends the parse with success before the required values are checked, so the
            // caller must look at help before using the other fields.
            options.help = true;
            return "";
        }
        if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (arg == "--setting") {
            const std::string value = i + 1 < args.size() ? args[i + 1] : "";
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                return "--setting needs NAME=VALUE";
            // Split at the first equals sign: "A=b=c" gives the name "A" and the value "b=c", and
            // "A=" gives an empty value. Repeated names are all kept, in order.
            options.settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            ++i;
            continue;
        }
        std::string* target = nullptr;
        if (arg == "--config")
            target = &options.configDir;
        else if (arg == "--account")
            target = &options.account;
        else if (arg == "--sync")
            target = &options.syncDir;
        else if (arg == "--cloud-folder")
            target = &options.cloudFolder;
        else if (arg == "--password-file")
            target = &passwordFile;
        else if (arg == "--token-file")
            target = &tokenFile;
        else if (arg == "--password" || arg == "--token")
            return arg + " is not taken on the command line: use " + arg + "-file or the environment";
        else
            return "unknown argument: " + arg;
        // An empty value counts as missing, so "--config" followed by an empty argument is refused
        // as well.
        if (i + 1 >= args.size() || args[i + 1].empty())
            return arg + " needs a value";
        *target = args[++i];
    }

    if (options.account.empty())
        return "--account is missing";
    if (options.syncDir.empty())
        return "--sync is missing";
    if (options.cloudFolder.empty() || options.cloudFolder.find('/') != std::string::npos ||
        options.cloudFolder == "." || options.cloudFolder == "..")
        return "--cloud-folder must be one folder name";
    if (!passwordFile.empty() && !ReadSecret(passwordFile, options.password))
        return "cannot read the password file " + passwordFile;
    if (!tokenFile.empty() && !ReadSecret(tokenFile, options.token))
        return "cannot read the token file " + tokenFile;
    // The environment is asked only when no file was named. An empty password file therefore does
    // not fall back to the variable, and without a token it ends in the error below.
    if (options.password.empty() && passwordFile.empty())
        options.password = Env("TANSY_PASSWORD");
    if (options.token.empty() && tokenFile.empty())
        options.token = Env("TANSY_TOKEN");
    // One of the two is enough; when both are given, both are passed on.
    if (options.password.empty() && options.token.empty())
        return "no password or token: give --password-file, --token-file, TANSY_PASSWORD or TANSY_TOKEN";
    return "";
}

std::string HostUsage(const std::string& program)
{
    std::ostringstream text;
    text << "usage: " << program
         << " --account NAME --sync DIR [--cloud-folder NAME] [--config DIR]\n"
            "       [--password-file FILE | --token-file FILE] [--setting NAME=VALUE]... [--verbose]\n"
            "Signs in and keeps DIR in step with the cloud folder NAME (default \"Tansy sync\", made\n"
            "when missing) until interrupted. --config names the folder holding sdkconfig.ini.\n"
            "The password or token may also come from TANSY_PASSWORD or TANSY_TOKEN. --setting writes an\n"
            "engine setting first (REMOTE_SCAN_INTERVAL seconds, RETRY_PAUSE_MS, ...).\n";
    return text.str();
}
