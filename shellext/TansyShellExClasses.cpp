// The module's classes and object map (TansyShellExClasses.h).
#include "TansyShellExClasses.h"

#include "OverlayIcon.h"
#include "TansyShellMenu.h"

namespace {

// Rows stand in the same order as kObjectMap below; a new class needs an entry in both. The
// leading spaces are part of the overlay names and sort them ahead of names that begin with a
// letter, so keep them exactly. The clsid pointers stay valid because the ids are namespace-scope
// constants.
constexpr CTansyShellExClass kClasses[] = {
    {&CLSID_TansyShellMenu, "TansyShellMenu", nullptr},
    {&CLSID_OverlayIconOK, "OverlayIconOK", "       TansySynOk"},
    {&CLSID_OverlayIconSyning, "OverlayIconSyning", "       TansySyning"},
    {&CLSID_OverlayIconWaiting, "OverlayIconWaiting", "       TansySynWait"},
    {&CLSID_OverlayIconStop, "OverlayIconStop", "       TansySynStop"},
    {&CLSID_OverlayIconException, "OverlayIconException", "       TansySynException"},
    {&CLSID_OverlayIconDirFlag, "OverlayIconDirFlag", "       TansySynFlag"},
};

// Registration runs from the scripts (TansyShellExModule), so the entries carry none.
const CObjectEntry kObjectMap[] = {
    ObjectEntry<CTansyShellMenu>(CLSID_TansyShellMenu),
    ObjectEntry<COverlayIconOK>(CLSID_OverlayIconOK),
    ObjectEntry<COverlayIconSyning>(CLSID_OverlayIconSyning),
    ObjectEntry<COverlayIconWaiting>(CLSID_OverlayIconWaiting),
    ObjectEntry<COverlayIconStop>(CLSID_OverlayIconStop),
    ObjectEntry<COverlayIconException>(CLSID_OverlayIconException),
    ObjectEntry<COverlayIconDirFlag>(CLSID_OverlayIconDirFlag),
};

} // namespace

std::span<const CTansyShellExClass> TansyShellExClasses()
{
    // The span views the static array without copying and takes its length from it, so an added
    // row is counted by itself.
    return kClasses;
}

std::span<const CObjectEntry> TansyShellExObjectMap()
{
    // DllGetClassObject searches this view; the array lives as long as the module, so callers may
    // keep the span.
    return kObjectMap;
}
