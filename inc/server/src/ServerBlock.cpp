// CServerBlock: the shared lock of the server classes' header blocks and the lines they are made of.
#include "inc/server/src/ServerBlock.h"

#include "inc/toolsHelp/Base64.h"
#include "service/Log.h"

#include <mutex>

namespace {

// Guards header blocks that one thread replaces while others copy them, and builds the text lines
// that go into such blocks. Callers work on their own copy from Load, so the lock is held only for
// a single move or copy, and the text helpers run without it.
std::mutex g_alockHttpHeader;

} // namespace

void CServerBlock::Store(tagServerBlock& target, tagServerBlock value)
{
    value.m_bIsInit = true;
    std::lock_guard<std::mutex> lock(g_alockHttpHeader);
    target = std::move(value);
}

tagServerBlock CServerBlock::Load(const tagServerBlock& source)
{
    // The returned copy is complete before the guard is destroyed, so the unlock comes after it.
    std::lock_guard<std::mutex> lock(g_alockHttpHeader);
    return source;
}

bool CServerBlock::Base64Text(const std::string& text, std::string& out)
{
    char* buffer = nullptr;
    if (!CBase64::AllocEncodeBuffer(text.c_str(), &buffer) || !buffer)
        return false;
    // The encoded text is copied into out before the buffer is released.
    CBase64::Encode(text.c_str(), buffer);
    out = buffer;
    CBase64::FreeBuffer(buffer);
    return true;
}

bool CServerBlock::AuthorizationLine(const std::string& user, const std::string& token, std::string& line)
{
    std::string credential;
    if (!Base64Text("pc:" + user + ":" + token, credential))
        return false;
    // User "u" and token "t" encode "pc:u:t" to "cGM6dTp0"; on failure line keeps its old text.
    line = "Authorization:Basic " + credential + "\r\n";
    return true;
}

void CServerBlock::RemoveFirst(std::string& block, const std::string& line)
{
    const size_t at = block.find(line);
    if (at != std::string::npos)
        block.erase(at, line.size());
}

void CServerBlock::LogInit(const char* function, const std::string& user, const std::string& address,
                           const std::string& token)
{
    CLog::Instance()->Log(CLOG_DEBUG, __FILE__, __LINE__, function,
                          "\tname: %s\tOSE: %s\t token of %zu characters\n", user.c_str(), address.c_str(),
                          token.size());
}
