// The names the shared deliverables export, read from their dynamic symbol tables (nm -D):
// libKestrelSdk.so exports every export of the facade by its undecorated name and nothing else, and a
// caller that loads it finds each one by that name in the SDK (mkdir and login too, which the C library
// has as well), while a call of the C library's mkdir or login in a program linking the SDK stays the C
// library's; none of the three libraries exports a symbol of the logging library, and the SDK and the
// engine none of the static libraries compiled into them.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lines of a command's output.
std::vector<std::string> Lines(const std::string& command)
{
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return lines;
}

struct tagSymbol
{
    char type; // nm's letter: 'U' undefined, 'T' code, 'W' weak (an inline or template instance), ...
    std::string name;
};

// The entries of `nm -D` (defined ones only, or all; demangled when asked), versions kept.
std::vector<tagSymbol> DynamicSymbols(const char* library, bool definedOnly, bool demangle = false)
{
    std::string command = "nm -D";
    if (definedOnly)
        command += " --defined-only";
    if (demangle)
        command += " -C";
    std::vector<tagSymbol> symbols;
    for (const std::string& line : Lines(command + " '" + library + "'")) {
        // "<address> <type> <name>" or, undefined, "<blanks> U <name>"; a demangled name has blanks.
        const size_t type = line.find_first_not_of(' ', line.find(' '));
        if (type != std::string::npos && type + 2 <= line.size())
            symbols.push_back({line[type], line.substr(type + 2)});
    }
    return symbols;
}

std::string Unversioned(const std::string& symbol)
{
    return symbol.substr(0, symbol.find('@'));
}

// The exports the header declares; KestrelSdk_<name> is exported as <name> and under its own name.
std::set<std::string> HeaderExports()
{
    std::ifstream header(SDK_HEADER);
    std::stringstream text;
    text << header.rdbuf();
    std::set<std::string> names;
    const std::regex declaration(R"(^KESTRELSDK_API [^(]*?([A-Za-z_][A-Za-z0-9_]*)\()",
                                 std::regex::multiline);
    const std::string all = text.str();
    for (std::sregex_iterator it(all.begin(), all.end(), declaration), end; it != end; ++it) {
        names.insert((*it)[1].str());
        names.insert(std::regex_replace((*it)[1].str(), std::regex("^KestrelSdk_"), ""));
    }
    return names;
}

TEST(SdkExports, EveryExportByItsUndecoratedNameAndNothingElse)
{
    const char* const facade[] = {
        // lifecycle, proxy, callbacks, tokens
        "init", "InitHttpX", "GetIEProxy", "AddCallBack", "setProperties", "SetTokenInfo", "SetTokenInfoEx",
        // authentication and session
        "login", "loginChirrupServer", "getTokenByDomain", "AddHttpHeader", "KeepActive",
        "GetPictureVerifyCode", "GetAasVerifyCode", "CheckClientVersion", "GetSmsVerifyCode",
        "TestIsServerOnline", "authTokenRefresh", "GetSvcSetting", "SetSvcSetting", "getDyncPasswd",
        "NimbraLogin", "NimbraThirdLogin", "NimbraValidate", "NimbraLogout", "NimbraRegister",
        "NimbraRegisterAndLogin", "loginAasServer", "thirdlogin", "GetSecretKey", "GetInternerServer",
        "getPassScrip", "logOutAasServer", "PCRegister", "MobileCreate",
        // network tracker, disk, messages, timeline events
        "InternetTrackAttach", "InternetTrackDeAttach", "InternetTrackStartNetTrack",
        "InternetTrackShutDownNetTrack", "InternetTrackSetServer", "InternetTrackResetServer",
        "InternetTrackClearServer", "InternetTrackCheckNetState", "getDiskInfo", "addUniMsg", "delUniMsg",
        "getUniMsgByID", "getUniMsg", "SetMsgStatus", "GetMsgContacts", "MgtMessageInfo", "NewEvent",
        "getEvents", "undoEvent",
        // files
        "getFile", "SyncGetFile", "updateFile", "SyncUpdateFile", "updateMultiFile", "getThumbnails",
        "getFilesByType", "getFilesBySuffix", "GetCntNumGroupBySuffix",
        // folders
        "getWholeCatalog", "ls", "SyncLs", "SyncLsAll", "SyncGetRecursiveDisk", "AsyncGetRecursiveDisk",
        "mkdir", "SyncMkdir", "Remove", "SyncRemove", "copy", "SyncCopy", "move", "SyncMove",
        "updateCatalogInfo", "SyncUpdateCatalogInfo", "creatMultiCatalog", "QryCtnCtlgCount",
        // digest, uploads, downloads, offline tasks, raw requests, log upload and feedback
        "Md5CalFile", "uploadFileRequest", "SyncUploadFileRequest", "makeUploadFileHttpHeader", "uploadFile",
        "uploadFilePartially", "getUploadTask", "getUploadTaskInfoN", "delUploadTask", "SyncDelUploadTask",
        "makeDownloadFileHttpHeader", "downloadFile", "addOffLineTask", "getOffLineTask", "updateOffLineTask",
        "pcDownloadFileRequest", "getDownLoadUrl", "downloadFileEx", "downloadRequest", "ConnectUrlReturn",
        "AsyncClientHTTPServer", "syncUploadLogFileRequest", "syncFeedback",
        // safe box, operation log, file versions, virtual folders, sync-disk transfers
        "LoginSafeBox", "LogoutSafeBox", "SetSafeBoxPassword", "GetSafeBoxPassword", "GetSafeBoxLoginStatus",
        "RecordOprLogEx", "RecordOprLogExAndXML", "GetFileVerInfo", "MgtVirDirInfo", "SyncMgtVirDirInfo",
        "MgtFileVersionInfo", "SyncDirFileInfo", "SyncUploadFile", "SyncDownloadFile", "SyncUploadServlet",
        "SyncDownloadServlet",
        // address book, notifications, share links, shares
        "authGetToken", "groupGetList", "itemGetList", "sendNotifySMS", "sendNotifyEmail", "GetOutLink",
        "DelOutLink", "Dl2DFromOutLink", "GetOutLinkLst", "GetOutLinkInfo", "DlFromOutLink", "ModOutLink",
        "InviteShare", "CancelShare", "GetShareList", "GetShareInfo", "LeaveShare", "ReplyShare",
        "GetCatalogInfos",
        // common configuration, marketing, calendar
        "GetCommConfig", "GetPushMsg", "RptClickMsg", "GetMissonInfo", "RptMisson", "GetAdvert",
        "DetectOptionsAndDAV", "DetectResourcetypeSupported", "DetectHomeSetInBoxOutBox",
        "CreateNewCalendarEvent", "UpdateCalendarEvent", "UpdateCalendarEventText", "DeleteCalendarEvent", "PushNotification",
        "RemindNotification", "IncrementalSyncRequest", "MultigetQuery", "ConditionQuery"};

    std::set<std::string> exported;
    for (const tagSymbol& symbol : DynamicSymbols(SDK_LIBRARY, true)) {
        if (symbol.name != "KESTRELSDK_1.0") // the version node itself
            exported.insert(Unversioned(symbol.name));
    }
    for (const char* name : facade)
        EXPECT_EQ(exported.count(name), 1u) << name << " is not exported";
    EXPECT_EQ(exported, HeaderExports());
}

// A caller that loads the SDK by name and looks an export up gets the SDK's function, also where the C
// library has a function of the same name (mkdir, login), which a non-default version would leave to
// the C library.
TEST(SdkExports, EveryExportIsFoundByNameInsideTheSdk)
{
    void* const sdk = ::dlopen(SDK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdk, nullptr) << ::dlerror();
    Dl_info own{};
    ASSERT_NE(::dladdr(::dlsym(sdk, "SyncMkdir"), &own), 0);
    const std::set<std::string> exports = HeaderExports();
    ASSERT_GT(exports.size(), 150u);
    for (const std::string& name : exports) {
        void* const address = ::dlsym(sdk, name.c_str());
        Dl_info info{};
        ASSERT_NE(address, nullptr) << name;
        ASSERT_NE(::dladdr(address, &info), 0) << name;
        EXPECT_EQ(info.dli_fbase, own.dli_fbase) << name << " resolves into " << info.dli_fname;
    }
    for (const std::string name : {"mkdir", "login"})
        EXPECT_EQ(::dlsym(sdk, name.c_str()), ::dlsym(sdk, ("KestrelSdk_" + name).c_str())) << name;
    ::dlclose(sdk);
}

// The plain names are the SDK's default versions, so a program linking the SDK must not bind its own
// calls of the C library's functions to them: this program (which links it) makes a folder with mkdir,
// its references and the engine's name the C library's version, and nothing inside the SDK calls them.
TEST(SdkExports, TheCLibrarysMkdirAndLoginStayTheCLibrarys)
{
    testsupport::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("made").c_str(), 0700), 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("made").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (const char* program : {static_cast<const char*>(self), ENGINE_LIBRARY}) {
        for (const tagSymbol& symbol : DynamicSymbols(program, false)) {
            const std::string name = Unversioned(symbol.name);
            if (symbol.type == 'U' && (name == "mkdir" || name == "login"))
                EXPECT_NE(symbol.name.find("@GLIBC_"), std::string::npos) << program << ": " << symbol.name;
        }
    }
    for (const std::string& line : Lines(std::string("objdump -d --no-show-raw-insn '") + SDK_LIBRARY + "'")) {
        const bool callsExport = std::regex_search(line, std::regex(R"((call|jmp).*<(mkdir|login)(@plt)?>)"));
        EXPECT_FALSE(callsExport) << line;
    }
}

TEST(SdkExports, NoLoggingLibraryAndNoStaticHelperLeavesItsDeliverable)
{
    const struct
    {
        const char* library;
        bool ownsHelpers; // KestrelService's classes and platform layers are its interface
    } libraries[] = {{SDK_LIBRARY, false}, {SERVICE_LIBRARY, true}, {ENGINE_LIBRARY, false}};
    for (const auto& l : libraries) {
        // Neither defined nor needed: a call of the logging library never leaves the library.
        for (const tagSymbol& symbol : DynamicSymbols(l.library, false, true))
            EXPECT_EQ(symbol.name.find("XLOGGER::"), std::string::npos) << l.library << ": " << symbol.name;
        if (l.ownsHelpers)
            continue;
        // What the static libraries define is strong; a weak entry is an inline function or template
        // instance the library's own code compiled from a header (the engine's visibility is its own).
        for (const tagSymbol& symbol : DynamicSymbols(l.library, true, true)) {
            if (symbol.type == 'W' || symbol.type == 'V')
                continue;
            EXPECT_NE(symbol.name.rfind("CLog::", 0), 0u) << l.library << ": " << symbol.name;
            EXPECT_NE(symbol.name.rfind("plat::", 0), 0u) << l.library << ": " << symbol.name;
        }
    }
}

} // namespace
