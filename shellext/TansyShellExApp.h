// CTansyShellExApp: the module's application object. When the module is loaded into the file manager
// it makes the process's CShellStateClient (InitInstance); in any other process there is none and the
// handlers answer every question negatively. ExitInstance ends it when the module goes.
#pragma once

class CShellStateClient;

class CTansyShellExApp
{
public:
    static void InitInstance();
    static void ExitInstance();
    // The process's client, or null outside the file manager.
    static CShellStateClient* Client();
};
