/*
 * Gives each icon a slot number by keeping the icon names in one vector under one lock. Lookups by
 * resource, special index or file name all end in AddLocked, which finds the name's slot or
 * appends one; IconName and GetIcon lead back from the slot to the icon. The methods ending in
 * Locked expect the caller to hold m_lock.
 */
#include "VDImageLists.h"

#include "platform/core/TextCodec.h"
#include "platform/shell/ShellIcon.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <algorithm>
#include <array>

namespace imagelists {
namespace {

// The order fixes the slots: 257 takes slot 0, 236 slot 1 and 232 slot 13.
constexpr std::array<int, 14> kModuleIcons = {257, 236, 233, 219, 220, 221, 222, 223, 224, 227, 228, 229, 230, 232};

// The icon resource of each special index 1 to 11.
constexpr std::array<int, 12> kSpecialIcons = {0, 220, 219, 223, 224, 221, 222, 228, 230, 232, 233, 236};

std::string ModuleIconName(int resource)
{
    return "lumenfold-" + std::to_string(resource);
}

} // namespace
} // namespace imagelists

using namespace imagelists;

CVDImageLists& CVDImageLists::Instance()
{
    static CVDImageLists lists;
    return lists;
}

void CVDImageLists::Create()
{
    std::lock_guard<std::mutex> guard(m_lock);
    CreateLocked();
}

void CVDImageLists::CreateLocked()
{
    // File-type slots go too, so indices handed out for them earlier no longer hold.
    m_slots.clear();
    for (int resource : kModuleIcons)
        m_slots.push_back(ModuleIconName(resource));
    m_created = true;
}

int CVDImageLists::AddLocked(const std::string& name)
{
    // Filling the list here keeps slots 0 to 13 for the module's icons even when a file type is
    // asked for first.
    if (!m_created)
        CreateLocked();
    const auto found = std::find(m_slots.begin(), m_slots.end(), name);
    if (found != m_slots.end())
        return static_cast<int>(found - m_slots.begin());
    m_slots.push_back(name);
    return static_cast<int>(m_slots.size()) - 1;
}

int CVDImageLists::IndexOfResource(int resource)
{
    if (std::find(kModuleIcons.begin(), kModuleIcons.end(), resource) == kModuleIcons.end())
        return -1;
    std::lock_guard<std::mutex> guard(m_lock);
    return AddLocked(ModuleIconName(resource));
}

int CVDImageLists::SpecialIcon(int specialIndex)
{
    if (specialIndex < 1 || specialIndex > 11)
        return -1;
    // Entry 0 is only padding. Index 1 gives resource 220, which sits in slot 4.
    return IndexOfResource(kSpecialIcons[static_cast<size_t>(specialIndex)]);
}

int CVDImageLists::GetSysFileIcon(const std::u16string& name, bool folder)
{
    std::string icon;
    if (folder) {
        icon = "folder";
    } else {
        static const QMimeDatabase db;
        // Matching by extension does not open the file, so an item without a local copy works too.
        const QMimeType type =
            db.mimeTypeForFile(QString::fromStdU16String(name), QMimeDatabase::MatchExtension);
        icon = type.iconName().toStdString();
        if (icon.empty())
            icon = type.genericIconName().toStdString();
        if (icon.empty())
            icon = "text-x-generic";
    }
    std::lock_guard<std::mutex> guard(m_lock);
    return AddLocked(icon);
}

std::string CVDImageLists::IconName(int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_slots.size())
        return {};
    return m_slots[static_cast<size_t>(index)];
}

HICON CVDImageLists::GetIcon(int index, bool large)
{
    // IconName takes and releases the lock itself, so the icon is made outside it.
    const std::string name = IconName(index);
    return CreateNamedIcon(name, large ? kLargeSize : kSmallSize);
}
