// libFuzzer target of the MMS saver: a fetched message's reply (CIMsg::ParseGetUniMsgByIDRet, which
// reads the message and saves its parts) with any message id, part names and blocks. Whatever the
// reply, no part may land outside the account's MMS folder: aborts when a saved part's folder, links
// resolved, is not one message folder inside it, or when anything appears beside the MMS folder. The
// MMS folder holds two links out of it (a message id can name them) and the transport refuses every
// connection, so parts fetched by address fail at once.
#include "FuzzHome.h"
#include "RefusingProxy.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IMsg.h"
#include "inc/server/src/MmsFolder.h"
#include "service/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kAccount = "13800000000";

std::string g_mmsRoot; // resolved
std::string g_outside; // a folder beside Documents that the links point at
std::string g_nimbra;  // Documents/Nimbra: only the account's folder may be in it

// The folder holding path, links resolved, is a message folder right inside the MMS folder.
bool InOneMessageFolder(const std::string& path)
{
    std::error_code error;
    const fs::path folder = fs::canonical(fs::path(path).parent_path(), error);
    return !error && folder.parent_path() == g_mmsRoot;
}

// Nothing but the account's folder under Nimbra, nothing but MMS under the account, nothing outside.
bool NothingBeside()
{
    std::error_code error;
    if (!fs::is_empty(g_outside, error) || error)
        return false;
    for (const auto& entry : fs::directory_iterator(g_nimbra))
        if (entry.path().filename() != kAccount)
            return false;
    for (const auto& entry : fs::directory_iterator(fs::path(g_nimbra) / kAccount))
        if (entry.path().filename() != "MMS")
            return false;
    return true;
}

// Removes what the input saved (the links stay) so the next input starts from the same tree.
void RemoveMessages()
{
    for (const auto& entry : fs::directory_iterator(g_mmsRoot)) {
        std::error_code error;
        if (!entry.is_symlink())
            fs::remove_all(entry.path(), error);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string home = fuzzhome::Home();
    setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    fuzzhome::RefuseConnections();
    CLog::Instance()->Init("/dev/null", CLOG_TRACE, 1024);
    CAas::SetTokenInfo(kAccount, "0B8E6A4C2D1F3E5A7C9B8D6F4E2A1C3B", "PC-1");
    CIMsg::InitIMsg(kAccount, "http://127.0.0.1:9/", "0B8E6A4C2D1F3E5A7C9B8D6F4E2A1C3B", "PC-1");

    std::string folder;
    if (!CMmsFolder::Make(kAccount, "seed", folder))
        std::abort();
    g_mmsRoot = fs::canonical(CMmsFolder::Root(kAccount)).string();
    g_nimbra = fs::canonical(home + "/Documents/Nimbra").string();
    g_outside = home + "/outside";
    fs::create_directories(g_outside);
    fs::create_directory_symlink(g_outside, g_mmsRoot + "/link");
    fs::create_directory_symlink("..", g_mmsRoot + "/up");
    RemoveMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    tagGetUniMsgByIDRet ret;
    CIMsg::ParseGetUniMsgByIDRet(reply, ret);
    for (const tagMsgCtn& part : ret.uniMsg.ctnLst)
        if (!part.localPath.empty() && !InOneMessageFolder(part.localPath))
            std::abort();
    if (!NothingBeside())
        std::abort();
    RemoveMessages();
    return 0;
}
