// The environment of a test process that drives the service library (its own tests, the SDK's, the
// engine's): one private folder that holds everything the library logs (the text log SDK.log, the
// process trace under Documents), the sdkconfig.ini the tests write, and a list of secrets (tokens,
// session ids, password digests) that no log may contain. At the end of the process every log file is
// searched for them; a hit fails the run.
#pragma once

#include <string>
#include <vector>

namespace servertest {

// The process's folder (created on first use).
const std::string& Root();
// Where sdkconfig.ini lives; CIConfig is pointed here.
std::string ConfigDir();
// Writes ConfigDir()/sdkconfig.ini with these "SDK" lines (key=value, one a line) and reloads it.
void WriteConfig(const std::string& sdkLines);

// Secrets that must not appear in any log; each is also searched in upper and lower case.
void RememberSecret(const std::string& secret);
// The value of the query field name of an address (a transfer ticket), remembered as a secret; false
// when the address has no such field.
bool RememberQueryValue(const std::string& url, const std::string& name);
// The files of Root() and extraFiles that hold a remembered secret, as "file: secret in the line ..."
// texts (the line with the secret left out).
std::vector<std::string> SecretsInLogs(const std::vector<std::string>& extraFiles = {});

// A log written in its scrambled form (IsLogEncode: each byte's nibbles swapped) as text again.
std::string Unscramble(std::string text);
// The library's text log as written, then unscrambled: a search finds a text whichever form it has.
std::string SdkLogText();
// How often what stands in SdkLogText(): a test compares the count before and after a step.
size_t SdkLogCount(const std::string& what);

// Uppercase hex MD5 of text (the password digest as the servers know it), and uppercase hex SHA-1.
std::string Md5Hex(const std::string& text);
std::string Sha1Hex(const std::string& text);

} // namespace servertest
