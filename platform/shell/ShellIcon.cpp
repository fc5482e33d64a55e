/*
 * Creates, reads and frees heap-allocated icon handles that carry just a name and a size, without
 * image data.
 */
#include "platform/shell/ShellIcon.h"

#include <new>

HICON CreateNamedIcon(const std::string& name, int size)
{
    if (name.empty())
        return nullptr;
    return new (std::nothrow) tagIcon{name, size};
}

std::string IconName(HICON icon)
{
    return icon ? icon->name : std::string();
}

void DestroyIcon(HICON icon)
{
    delete icon;
}
