// The program's command line (CommandLine.h).
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace {

// Joins the arguments into one text at construction and answers each question by searching it, so
// no method changes state. The two marks bound the credential for both ChirrupCredential and
// ForLog, which must agree on them.
constexpr char kCredentialMark[] = "&c=";
constexpr char kPasswordMark[] = "&p=";
constexpr char kMask[] = "***";

} // namespace

CCommandLine::CCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            m_text += ' ';
        m_text += argv[i];
    }
}

bool CCommandLine::IsAutoRun() const
{
    std::string upper = m_text;
    // std::toupper is undefined for negative values, hence the unsigned char.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("/AUTORUN") != std::string::npos;
}

bool CCommandLine::IsRestart() const
{
    return m_text == "Restart:Tansy";
}

std::string CCommandLine::ChirrupCredential() const
{
    const size_t c = m_text.find(kCredentialMark);
    if (c == std::string::npos)
        return {};
    // sizeof counts the closing zero, so a mark found at 10 gives a start of 13.
    const size_t start = c + sizeof(kCredentialMark) - 1;
    const size_t p = m_text.find(kPasswordMark, start);
    return p == std::string::npos ? std::string() : m_text.substr(start, p - start);
}

std::string CCommandLine::ForLog() const
{
    std::string out = m_text;
    // Everything after "&p=" is the password and whatever follows it.
    const size_t p = out.find(kPasswordMark);
    // "&c=abc&p=xyz" becomes "&c=***&p=***". The mark itself stays, as the credential's end is
    // looked for by it below.
    if (p != std::string::npos)
        out = out.substr(0, p + sizeof(kPasswordMark) - 1) + kMask;
    const size_t c = out.find(kCredentialMark);
    if (c != std::string::npos) {
        const size_t start = c + sizeof(kCredentialMark) - 1;
        // Without a password mark everything after "&c=" is masked.
        const size_t end = out.find(kPasswordMark, start);
        out = out.substr(0, start) + kMask + (end == std::string::npos ? std::string() : out.substr(end));
    }
    return out;
}
