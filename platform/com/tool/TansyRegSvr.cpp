// tansy-regsvr: registers a module (.so) the way an installer does, through the module's own exports.
//
//   tansy-regsvr register MODULE                  DllRegisterServer
//   tansy-regsvr unregister MODULE                DllUnregisterServer
//   tansy-regsvr install [COMMAND-LINE] MODULE    DllInstall(TRUE, COMMAND-LINE), e.g. "install user"
//   tansy-regsvr uninstall [COMMAND-LINE] MODULE  DllInstall(FALSE, COMMAND-LINE)
//
// The registry store's hives are the ones TANSY_USER_HIVE_DIR and TANSY_MACHINE_HIVE_DIR name, as for
// every program of the system. Exit code 0 on success, 1 when the module fails or cannot be loaded, 2
// for a wrong command line.
#include "platform/com/ModuleExports.h"
#include "platform/core/TextCodec.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using DllInstallFn = HRESULT (*)(BOOL install, const char16_t* commandLine);

int Usage()
{
    std::fputs("usage: tansy-regsvr {register|unregister} MODULE\n"
               "       tansy-regsvr {install|uninstall} [COMMAND-LINE] MODULE\n",
               stderr);
    return 2;
}

int Report(const char* what, HRESULT hr)
{
    std::printf("%s: 0x%08X\n", what, static_cast<unsigned>(hr));
    return FAILED(hr) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
        return Usage();
    const std::string verb = argv[1];
    const bool install = verb == "install" || verb == "uninstall";
    if (!install && (verb != "register" && verb != "unregister"))
        return Usage();
    if (!install && argc != 3)
        return Usage();
    // An absolute path: the module writes where it was loaded from as the classes' server.
    char* resolved = realpath(argv[argc - 1], nullptr);
    if (!resolved) {
        std::fprintf(stderr, "tansy-regsvr: %s: no such module\n", argv[argc - 1]);
        return 1;
    }
    const std::string path = resolved;
    std::free(resolved);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "tansy-regsvr: %s\n", dlerror());
        return 1;
    }
    const char* name = install ? "DllInstall" : verb == "register" ? "DllRegisterServer" : "DllUnregisterServer";
    void* entry = dlsym(module, name);
    if (!entry) {
        std::fprintf(stderr, "tansy-regsvr: %s does not export %s\n", path.c_str(), name);
        return 1;
    }
    if (!install)
        return Report(name, reinterpret_cast<DllRegisterServerFn>(entry)());
    const std::u16string commandLine = argc == 4 ? plat::TextCodec::Utf8ToUtf16(argv[2]) : std::u16string();
    return Report(name, reinterpret_cast<DllInstallFn>(entry)(verb == "install", argc == 4 ? commandLine.c_str() : nullptr));
}
