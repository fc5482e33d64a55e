// The module's classes: their ids, names and overlay registry names, and the object map the exports
// serve (TansyShellExModule.h).
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/ObjectMap.h"

#include <span>

inline constexpr CLSID CLSID_TansyShellMenu = MakeGuid("2AF38A11-C6B6-4B7E-B154-72F12955A04A");
inline constexpr CLSID CLSID_OverlayIconOK = MakeGuid("1BD3E95E-0834-4AF8-B0F4-91DA5FE72D93");
inline constexpr CLSID CLSID_OverlayIconSyning = MakeGuid("9371504C-E2B2-4385-B86A-35B832E84D32");
inline constexpr CLSID CLSID_OverlayIconWaiting = MakeGuid("2429E9E0-8AB7-4D01-998A-9E2E85BCE540");
inline constexpr CLSID CLSID_OverlayIconStop = MakeGuid("5EA33F71-7B9F-46D1-841C-0BBF4769899F");
inline constexpr CLSID CLSID_OverlayIconException = MakeGuid("0F2364C8-B87E-4CBA-B865-2582FA618911");
inline constexpr CLSID CLSID_OverlayIconDirFlag = MakeGuid("6FF88844-398B-4F93-BD27-741D502ABC44");
inline constexpr char kTansyShellExAppId[] = "{3C59ABFE-2BB5-4E46-98A9-84CBBCFD375B}";

struct CTansyShellExClass
{
    const CLSID* clsid;
    const char* name;        // "TansyShellMenu": ProgID "TansyShellEx.<name>.1", "<name> Class"
    const char* overlayName; // the overlay identifier's registry name, null for the menu
};

// The seven classes in object-map order.
std::span<const CTansyShellExClass> TansyShellExClasses();
std::span<const CObjectEntry> TansyShellExObjectMap();
