// The drive's classes as its object map lists them, in map order, with what their registration writes.
// A class whose factory is not built yet stays in the map and registers, and DllGetClassObject refuses
// it as a class the module does not serve.
#pragma once

#include "platform/com/ObjectMap.h"

#include <span>

// What a class script writes beside the common class and ProgID keys.
enum class ClassExtra
{
    None,
    NamespaceRoot, // ShellFolder, DefaultIcon, InfoTip and the entries under MyComputer
    PropertyDlg,   // no Programmable key, the AppID value
    TopContextMenu,
    CopyHook,
};

struct CLumenfoldClass
{
    const char* className;   // "CIVDShellFolder"
    const CLSID* clsid;
    int script;              // the resource number the class's script had
    const char* progId;      // version-independent
    const char* name;        // N: the ProgIDs' default values are N followed by " Class"
    const char* displayName; // the class key's default value when it differs from the ProgIDs'
    ClassExtra extra;
    const char* infoTip = nullptr;
    int iconIndex = 0;
};

inline constexpr CLSID CLSID_IVDShellFolder = MakeGuid("CB5DEC9E-175E-45DF-B647-BCBEE0669FE6");
inline constexpr CLSID CLSID_IVDShellFolder2 = MakeGuid("A7DEC21D-4E2C-40F8-BA7D-EB5023600937");
inline constexpr CLSID CLSID_VDPropertyDlg = MakeGuid("EA5CE929-C0D1-4B2B-9094-0C261CF2E40A");
inline constexpr CLSID CLSID_IVDShellView = MakeGuid("49EF122D-0F21-4B1F-8EBE-6D7E2DBCBD05");
inline constexpr CLSID CLSID_IFileProperty = MakeGuid("63D11655-83EB-42E4-854F-543E2B2314AE");
inline constexpr CLSID CLSID_IVDDropSource = MakeGuid("1E2CDF33-50A0-47DD-A801-B63A19EE9EA4");
inline constexpr CLSID CLSID_IVDEnumFmtEtc = MakeGuid("37A5A042-489C-4AE5-8C1D-CA8F914AC8D7");
inline constexpr CLSID CLSID_IVDDataObject = MakeGuid("B4BD9795-1F97-46E9-A951-763FE25CBEB0");
inline constexpr CLSID CLSID_IVDDropTarget = MakeGuid("E0A99BB5-2124-4A04-B29C-24B4956469BE");
inline constexpr CLSID CLSID_TCopyHook = MakeGuid("390685EC-918F-448E-9ADF-EDB89E9AFA75");
inline constexpr CLSID CLSID_IVDExtractIcon = MakeGuid("E375F74A-3EEE-4DE0-A086-A8F8C30AB8E0");
inline constexpr CLSID CLSID_IVDTreeContextMenu = MakeGuid("62DEED0A-AFD5-4423-A8AB-A57F58A87A2F");
inline constexpr CLSID CLSID_IVDTopContextMenu = MakeGuid("48873D96-2FDA-4B98-8E68-9D3D17B7DC3E");
inline constexpr CLSID CLSID_IVDShellView2 = MakeGuid("4B41B59C-F6D1-4B2A-BBAB-1356FA5E7169");
inline constexpr CLSID CLSID_IVDDropTarget2 = MakeGuid("A29C2936-38AB-4670-B329-6D85414C9E9B");
inline constexpr CLSID CLSID_IVDExtractIcon2 = MakeGuid("46F6AD4C-913D-4C04-8EDD-823C59D6F4D6");
inline constexpr CLSID CLSID_IVDPidlEnumEx2 = MakeGuid("8523402E-E345-480D-8F54-C81EC9031915");

inline constexpr char kLumenfoldAppId[] = "{307B4D9D-E28B-4BB7-8F47-7FDF47FEBDCD}";
inline constexpr char kLumenfoldLibId[] = "{54A2D32E-54A3-4A09-B716-3650B5C7B18B}";

// The 17 classes in map order.
std::span<const CLumenfoldClass> LumenfoldClasses();
// The same classes with their factories, for DllGetClassObject.
std::span<const CObjectEntry> LumenfoldObjectMap();
