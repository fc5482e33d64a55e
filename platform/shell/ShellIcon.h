// Icons handed across the shell interfaces (IExtractIconW::Extract): a handle names an icon of the
// desktop's icon theme (or a module's own icon name) at one size. The receiver owns the handle and
// frees it with DestroyIcon; it draws the icon through its own toolkit by the name.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <string>

struct tagIcon
{
    std::string name;
    int size = 0;
};

// Null when the name is empty or no memory is left.
HICON CreateNamedIcon(const std::string& name, int size);
// The icon's name; empty for null.
std::string IconName(HICON icon);
void DestroyIcon(HICON icon);
