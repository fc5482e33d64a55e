// What the host's tests share with their namespace module (HostTestModule.cpp): its class id, its name
// and its items. The module's root lists kItems (the first two are folders, each holding kSubItems).
#pragma once

#include "platform/com/Guid.h"

namespace hosttest {

inline constexpr CLSID kClsidTestNamespace = MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5F01}");
inline constexpr char kNamespaceName[] = "测试云盘";
inline constexpr const char* kItems[] = {"Alpha", "Beta", "readme.txt"};
inline constexpr const char* kSubItems[] = {"Inner"};
// The view's list widget's object name, and the status text it sets through the browser.
inline constexpr char kViewListName[] = "testNamespaceView";
inline constexpr char16_t kViewStatus[] = u"测试视图：3 个项目";

// The handlers of the module (registered into HKCR by the tests themselves, as a module's
// DllRegisterServer would):
// - a copy hook that answers IDNO for a folder whose name starts with "keep", IDCANCEL for "stop", and
//   IDYES otherwise;
// - two overlay identifiers: kOverlaySynced (priority 5) and kOverlayError (priority 1), each a member
//   for the paths listed after its letter ("S " or "E ") in the file kOverlayListEnv names, with the
//   image kOverlayIconEnv names;
// - a context-menu handler adding kMenuCommand and the submenu kMenuSubmenu with kMenuSubCommand;
// - a property-sheet handler adding the page kPageTitle (a check box kPageCheckName);
// - the namespace folder's own menu for its items (kItemCommand).
// Every call the tests look at is written as a line to the file kLogEnv names.
inline constexpr CLSID kClsidCopyHook = MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5F02}");
inline constexpr CLSID kClsidOverlaySynced = MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5F03}");
inline constexpr CLSID kClsidOverlayError = MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5F04}");
inline constexpr CLSID kClsidContextMenu = MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5F05}");
inline constexpr CLSID kClsidPropertySheet = MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5F06}");
// The property page alone, as OleCreatePropertyFrame makes it from its class id.
inline constexpr CLSID kClsidTestPage = MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5F07}");
inline constexpr char kLogEnv[] = "TANSY_HOST_TEST_LOG";
inline constexpr char kOverlayListEnv[] = "TANSY_HOST_TEST_OVERLAYS";
inline constexpr char kOverlayIconEnv[] = "TANSY_HOST_TEST_OVERLAY_ICON";
inline constexpr char kStateFileEnv[] = "TANSY_HOST_TEST_STATE";
inline constexpr char kMenuCommand[] = "测试命令";
inline constexpr char kMenuSubmenu[] = "测试子菜单";
inline constexpr char kMenuSubCommand[] = "子命令";
inline constexpr char kItemCommand[] = "打开测试项";
inline constexpr char kPageTitle[] = "测试页";
inline constexpr char kPageCheckName[] = "testPageCheck";
// The status text the view sets when its window is told that the settings changed: this prefix and
// the state file's text.
inline constexpr char16_t kStatePrefix[] = u"状态：";

} // namespace hosttest
