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

} // namespace hosttest
