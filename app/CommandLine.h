// The program's command line as the start-up reads it: one text, the arguments after the program
// joined by blanks, in which "/AUTORUN" asks for the delayed start at logon, exactly "Restart:Tansy"
// marks a restart the program started itself, and an instant-messaging credential stands between
// "&c=" and "&p=". Whatever is written to a log goes through ForLog, which masks the credential and
// the password that follows it.
#pragma once

#include <string>

class CCommandLine
{
public:
    CCommandLine() = default;
    CCommandLine(int argc, char** argv);

    const std::string& Text() const { return m_text; }
    bool IsAutoRun() const;
    bool IsRestart() const;
    // The text between "&c=" and the "&p=" after it; "" when there is none (not URL-decoded).
    std::string ChirrupCredential() const;
    // The text with the credential and everything after "&p=" replaced by "***".
    std::string ForLog() const;

private:
    std::string m_text;
};
