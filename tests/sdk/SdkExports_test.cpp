// The names the shared deliverables export, read from their dynamic symbol tables (nm -D):
// libKestrelSdk.so exports every export of the facade by its undecorated name and nothing else, mkdir
// only under the library's own version; none of the three libraries exports a symbol of the logging
// library, and the SDK and the engine none of the static libraries compiled into them.
#include <gtest/gtest.h>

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

// The exports the header declares; KestrelSdk_<name> is exported as <name>.
std::set<std::string> HeaderExports()
{
    std::ifstream header(SDK_HEADER);
    std::stringstream text;
    text << header.rdbuf();
    std::set<std::string> names;
    const std::regex declaration(R"(^KESTRELSDK_API [^(]*?([A-Za-z_][A-Za-z0-9_]*)\()",
                                 std::regex::multiline);
    const std::string all = text.str();
    for (std::sregex_iterator it(all.begin(), all.end(), declaration), end; it != end; ++it)
        names.insert(std::regex_replace((*it)[1].str(), std::regex("^KestrelSdk_"), ""));
    return names;
}

TEST(SdkExports, EveryExportByItsUndecoratedNameAndNothingElse)
{
    const char* const facade[] = {
        // lifecycle, proxy, callbacks, tokens
        "init", "InitHttpX", "GetIEProxy", "AddCallBack", "setProperties", "SetTokenInfo", "SetTokenInfoEx",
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
        "CreateNewCalendarEvent", "UpdateCalendarEvent", "DeleteCalendarEvent", "PushNotification",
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

TEST(SdkExports, MkdirOnlyUnderTheLibrarysOwnVersion)
{
    std::set<std::string> symbols;
    for (const tagSymbol& symbol : DynamicSymbols(SDK_LIBRARY, true))
        symbols.insert(symbol.name);
    // A non-default version: no call of the C library's mkdir(path, mode) is ever bound to it.
    EXPECT_EQ(symbols.count("mkdir@KESTRELSDK_1.0"), 1u);
    EXPECT_EQ(symbols.count("mkdir@@KESTRELSDK_1.0"), 0u);
    EXPECT_EQ(symbols.count("mkdir"), 0u);
    EXPECT_EQ(symbols.count("ls@@KESTRELSDK_1.0"), 1u);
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
