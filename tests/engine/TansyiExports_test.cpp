// The names libTansyi.so exports, read from its dynamic symbol table (nm -D): every function of the
// engine's interface (tansyi.h) and the three classes that interface names (TaskFailDetail,
// ErrorCodeDesMap, CFileVersionOpr: their members and data), under the version node TANSYI_1.0, and nothing else of the engine;
// and a caller that loads the library by name finds each function inside it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Every function of the interface; TANSYI_GetSyncStatus and RemoveSyncPath keep their C++ names.
const char* const kCExports[] = {
    "TANSYI_Initialize", "TANSYI_Destroy", "TANSYI_InitUserEnv", "TANSYI_DestroyUserEnv", "TANSYI_StartSync",
    "TANSYI_StartSyncServer", "TANSYI_SyncOnLoginSuccess", "TANSYI_PauseSync", "TANSYI_ResumeSync",
    "TANSYI_StopSync", "TANSYI_ClearHistory", "TANSYI_ClearUnFinishHistory", "TANSYI_StartXmppClient",
    "TANSYI_DownloadFile", "TANSYI_AddTaskItem", "TANSYI_RunTask", "TANSYI_InsertTrackDirectory",
    "TANSYI_DeleteTrackDirectory", "TANSYI_AddFileFilterPath", "TANSYI_RemoveFileFilterPath",
    "TANSYI_IsFilterFile", "TANSYI_GetUIDB", "TANSYI_GetUserDB", "TANSYI_GetCalDB", "TANSYI_SetAasRsp",
    "TANSYI_GetAasRsp", "TANSYI_SetVDAasRsp", "TANSYI_GetVDAasRsp", "TANSYI_BindSyncDir",
    "TANSYI_UnBindSyncDir", "TANSYI_InitSurveillance", "TANSYI_OutDesktopiniPath", "TANSYI_GetSyncPath",
    "TANSYI_DeletDirectory", "TANSYI_SaveResetDir", "GetActiveSyncTimeStamp"};
const char* const kClasses[] = {"TaskFailDetail", "ErrorCodeDesMap", "CFileVersionOpr"};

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

// The defined dynamic symbols, demangled, each with its version ("name@@TANSYI_1.0").
std::vector<std::string> Exported()
{
    std::vector<std::string> names;
    for (const std::string& line : Lines("nm -D --defined-only -C '" ENGINE_LIBRARY "'")) {
        // "<address> <type> <name>"; a demangled name has blanks of its own.
        const size_t type = line.find(' ');
        if (type != std::string::npos && type + 3 <= line.size())
            names.push_back(line.substr(type + 3));
    }
    return names;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsOfTheInterface(const std::string& name)
{
    const std::set<std::string> functions(std::begin(kCExports), std::end(kCExports));
    if (functions.count(name) || name == "TANSYI_GetSyncStatus()" || StartsWith(name, "RemoveSyncPath("))
        return true;
    for (const std::string cls : kClasses) {
        if (StartsWith(name, cls + "::") || name == "typeinfo for " + cls || name == "typeinfo name for " + cls ||
            name == "vtable for " + cls)
            return true;
    }
    return false;
}

TEST(TansyiExports, TheInterfaceAndItsClassesUnderTheirVersionAndNothingElse)
{
    const std::vector<std::string> exported = Exported();
    std::set<std::string> names;
    for (const std::string& symbol : exported) {
        if (symbol == "TANSYI_1.0")
            continue; // the version node itself
        const size_t at = symbol.find('@');
        EXPECT_EQ(symbol.substr(at == std::string::npos ? symbol.size() : at), "@@TANSYI_1.0") << symbol;
        const std::string name = symbol.substr(0, at);
        EXPECT_TRUE(IsOfTheInterface(name)) << "exported but not of the interface: " << name;
        names.insert(name);
    }
    for (const char* function : kCExports)
        EXPECT_EQ(names.count(function), 1u) << function << " is not exported";
    EXPECT_EQ(names.count("TANSYI_GetSyncStatus()"), 1u);
    for (const char* member : {"TaskFailDetail::TaskFailDetail()", "TaskFailDetail::Transfer(int)",
                               "ErrorCodeDesMap::InitMaping()", "CFileVersionOpr::CFileVersionOpr()"})
        EXPECT_EQ(names.count(member), 1u) << member << " is not exported";
}

TEST(TansyiExports, EveryFunctionIsFoundByNameInsideTheEngine)
{
    void* const engine = ::dlopen(ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine, nullptr) << ::dlerror();
    Dl_info own{};
    ASSERT_NE(::dladdr(::dlsym(engine, "TANSYI_Initialize"), &own), 0);
    EXPECT_EQ(std::string(own.dli_fname).find("libTansyi"), std::string(own.dli_fname).rfind('/') + 1);
    for (const char* name : kCExports) {
        void* const address = ::dlsym(engine, name);
        Dl_info info{};
        ASSERT_NE(address, nullptr) << name;
        ASSERT_NE(::dladdr(address, &info), 0) << name;
        EXPECT_EQ(info.dli_fbase, own.dli_fbase) << name << " resolves into " << info.dli_fname;
    }
    ::dlclose(engine);
}

} // namespace
