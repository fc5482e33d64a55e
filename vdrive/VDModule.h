// The drive's module-wide services: the special folders' names and fixed catalog ids, the overlay-icon
// paths under the installation's images folder, the clipboard formats, the shell allocator, the two
// namespace roots and the installation paths. One instance per loaded module (TheVDModule()); filled
// once by Init after the module is loaded and read without a lock afterwards, except the two roots,
// which the folder objects' Initialize write.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/shell/ItemIdList.h"

#include <array>
#include <string>
#include <string_view>

class VDModule
{
public:
    // Special folder types, as the item-ID code keys its special items.
    static constexpr int kSpecialTypes = 12;
    static constexpr int kTypeCloudRoot = 4;
    static constexpr int kTypeReceivedShares = 11;
    static constexpr int kOverlayKinds = 12;
    // The version class callers compare with (3 and above: the newer behaviour). There is no system
    // version here to grade, and every system this runs on has what the newer behaviour needs.
    static constexpr int kModernOs = 5;

    struct ClipFormats
    {
        UINT fileGroupDescriptorW = 0;
        UINT fileContents = 0;
        UINT pasteSucceeded = 0;
        UINT logicalPerformedDropEffect = 0;
        UINT performedDropEffect = 0;
        UINT preferredDropEffect = 0;
        UINT shellIdList = 0;
        UINT persistOnFlush = 0;
        UINT targetClsid = 0;
    };

    VDModule() = default;
    VDModule(const VDModule&) = delete;
    VDModule& operator=(const VDModule&) = delete;
    ~VDModule();

    // Start-up with the module file's path. E_FAIL when the shell allocator is missing or the module
    // lies directly in the root folder; the result is kept (InitResult) for the exports to refuse work.
    HRESULT Init(const std::string& modulePath);
    // Frees the two roots through the shell allocator and releases it.
    void Term();
    HRESULT InitResult() const { return m_initResult; }

    int GetOS() const { return kModernOs; }
    // The images folder of the installation: the machine hive's "setup" value of
    // SOFTWARE\Quorlane\Tansy followed by "/images" (one separator either way); false when the key or
    // value is missing or longer than a path.
    static bool GetInStallPath(std::string& images);
    // Cuts the module's file name and its folder: the folder above (the program folder), and that
    // folder with the module's file name (the module path in the program folder). False when a cut
    // finds no separator.
    static bool ProgramPaths(const std::string& modulePath, std::string& programFolder, std::string& inProgram);
    // The texts of the module's string table; empty for an id it does not hold.
    static std::u16string LoadString(int id);
    // The fixed tables behind SpecialFolderName and SpecialFolderId, for code that runs without a
    // loaded module instance (the item-ID code is linked into tests as well): empty for a type
    // without a name or id, and for any type outside 0..12.
    static std::u16string_view FixedSpecialName(int type);
    static std::u16string_view FixedSpecialId(int type);

    const std::string& GetModulePath() const { return m_modulePath; }
    IMalloc* Malloc() const { return m_malloc; }
    const ClipFormats& Formats() const { return m_formats; }
    UINT NseDragDropFormat() const { return m_nseDragDrop; }
    // Display name and fixed catalog id of a special type; empty for a type without one.
    const std::u16string& SpecialFolderName(int type) const;
    const std::u16string& SpecialFolderId(int type) const;
    const std::string& RootCatalogId() const { return m_rootId; }
    // Overlay kind 1 to 12 below the images folder ("/state/..."); null for any other kind.
    static const char* OverlayIconFile(int kind);
    // Overlay kind 1 to 12; empty for any other kind.
    const std::string& OverlayIconPath(int kind) const;
    const std::string& ProgramFolder() const { return m_programFolder; }
    const std::string& ModulePathInProgram() const { return m_inProgram; }

    // The namespace roots' absolute item-ID lists, stored by the folders' Initialize.
    PIDLIST_ABSOLUTE cloudRoot = nullptr;
    PIDLIST_ABSOLUTE syncRoot = nullptr;
    // The folder of the module as the cloud drive's class registers it (written by the settings read).
    std::string registeredModuleFolder;
    // The skin package of the drive's dialogs, opened on first use.
    void* skin = nullptr;

private:
    HRESULT m_initResult = E_FAIL;
    std::string m_modulePath;
    IMalloc* m_malloc = nullptr;
    ClipFormats m_formats;
    UINT m_nseDragDrop = 0;
    std::array<std::u16string, kSpecialTypes> m_names;
    std::array<std::u16string, kSpecialTypes> m_ids;
    std::string m_rootId;
    std::array<std::string, kOverlayKinds + 1> m_overlays;
    std::string m_programFolder;
    std::string m_inProgram;
};

// The loaded module's instance.
VDModule& TheVDModule();
