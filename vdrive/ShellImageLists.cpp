// The cloud drive's image lists and the module's icon slots (ShellImageLists.h).
#include "ShellImageLists.h"

#include "platform/shell/ShellIcon.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <algorithm>
#include <utility>

namespace {

// The icon resource of each special index 1 to 11.
constexpr std::array<int, 12> kSpecialIcons = {0, 220, 219, 223, 224, 221, 222, 228, 230, 232, 233, 236};

// The slot's icon name, such as "lumenfold-257" for 257. CreateLocked and IndexOfResource both
// build it here, so a lookup finds the slot that was appended.
std::string ModuleIconName(int resource)
{
    return "lumenfold-" + std::to_string(resource);
}

} // namespace

// Finds the icon's position in kModuleIcons and returns the view's iconIndex entry there: 236
// stands at position 1, so the answer is iconIndex[1]. This is an index into the view's own lists,
// not one of the slots below.
int ShellImageLists::IconIndex(int icon) const
{
    for (size_t i = 0; i < kModuleIcons.size(); ++i)
        if (kModuleIcons[i] == icon)
            return iconIndex[i];
    return -1;
}

ShellImageLists& ShellImageLists::Module()
{
    static ShellImageLists lists;
    return lists;
}

void ShellImageLists::Create()
{
    std::lock_guard<std::mutex> guard(m_slotLock);
    CreateLocked();
}

// The caller holds m_slotLock. Afterwards the module icons take slots 0 (257) to 13 (232), and
// file types are numbered again from 14.
void ShellImageLists::CreateLocked()
{
    m_slots.clear();
    for (int resource : kModuleIcons)
        m_slots.push_back(ModuleIconName(resource));
    m_slotsCreated = true;
}

// The caller holds m_slotLock. Returns the slot that already has the name, or appends one at the
// end.
int ShellImageLists::AddLocked(const std::string& name)
{
    // The module's icons must go in first; otherwise a file type asked for early would take slot
    // 0.
    if (!m_slotsCreated)
        CreateLocked();
    const auto found = std::find(m_slots.begin(), m_slots.end(), name);
    if (found != m_slots.end())
        return static_cast<int>(found - m_slots.begin());
    m_slots.push_back(name);
    return static_cast<int>(m_slots.size()) - 1;
}

int ShellImageLists::IndexOfResource(int resource)
{
    // Without this check an unknown number would be appended as a new slot instead of giving -1.
    if (std::find(kModuleIcons.begin(), kModuleIcons.end(), resource) == kModuleIcons.end())
        return -1;
    std::lock_guard<std::mutex> guard(m_slotLock);
    return AddLocked(ModuleIconName(resource));
}

// The table is 1-based, with entry 0 as filler. Index 1 gives resource 220, which is slot 4; index
// 11 gives 236, slot 1.
int ShellImageLists::SpecialIcon(int specialIndex)
{
    if (specialIndex < 1 || specialIndex > 11)
        return -1;
    return IndexOfResource(kSpecialIcons[static_cast<size_t>(specialIndex)]);
}

int ShellImageLists::GetSysFileIcon(const std::u16string& name, bool folder)
{
    std::string icon;
    if (folder) {
        icon = "folder";
    } else {
        static const QMimeDatabase db;
        // MatchExtension goes by the name alone, so the file need not exist.
        const QMimeType type =
            db.mimeTypeForFile(QString::fromStdU16String(name), QMimeDatabase::MatchExtension);
        icon = type.iconName().toStdString();
        if (icon.empty())
            icon = type.genericIconName().toStdString();
        if (icon.empty())
            icon = "text-x-generic";
    }
    // Taken only now, so the MIME lookup does not hold up other users of the slots.
    std::lock_guard<std::mutex> guard(m_slotLock);
    return AddLocked(icon);
}

// Returns a copy, because a later append can move the strings in m_slots.
std::string ShellImageLists::IconName(int index)
{
    std::lock_guard<std::mutex> guard(m_slotLock);
    if (index < 0 || static_cast<size_t>(index) >= m_slots.size())
        return {};
    return m_slots[static_cast<size_t>(index)];
}

HICON ShellImageLists::GetIcon(int index, bool large)
{
    const std::string name = IconName(index);
    return CreateNamedIcon(name, large ? kLargeSize : kSmallSize);
}

// The arguments must be two different objects: the resets below would wipe a holder passed to
// itself.
void ShellImageLists::TakeListsFrom(ShellImageLists& other)
{
    smallList = std::move(other.smallList);
    largeList = std::move(other.largeList);
    thumbList = std::move(other.thumbList);
    // A move leaves a plain number unchanged, so the counts are set to 0 explicitly, in step with
    // the list pointers that are now null.
    smallCount = std::exchange(other.smallCount, 0);
    largeCount = std::exchange(other.largeCount, 0);
    thumbCount = std::exchange(other.thumbCount, 0);
    iconIndex = other.iconIndex;
    other.iconIndex.fill(-1);
    smallIconOfItem = std::move(other.smallIconOfItem);
    // A moved-from map has unspecified contents; clear() makes it certainly empty.
    other.smallIconOfItem.clear();
    thumbOfItem = std::move(other.thumbOfItem);
    other.thumbOfItem.clear();
}
