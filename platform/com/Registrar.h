// The registrar: runs a module's registration script in either direction, as DllRegisterServer and
// DllUnregisterServer do with the system's registrar scripts. The script syntax is the system's:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {CB5DEC9E-...} = s 'Name'
//           {
//               InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }
//           }
//       }
//   }
//
// Roots HKCR, HKLM, HKCU (and their long names); a key may carry a default value (= s/d/b) and values
// (val name = s 'text' | d 'number' | b 'hex'); names and texts are bare words or 'quoted' ('' is a
// quote). %NAME% is replaced from the replacements before parsing (%% is a percent sign).
//
// Registering creates the keys and writes the values; a ForceRemove key is first deleted with its
// subtree. Unregistering works bottom-up: a ForceRemove key goes with its subtree; any other key that
// is not NoRemove goes once it has no subkeys left; a NoRemove key stays but loses the values the
// script names for it; a Delete key is removed with its subtree in both directions. Missing keys are no
// error. The whole script is parsed before anything is written: a malformed script changes nothing.
#pragma once

#include "platform/com/ClassRegistrar.h"

#include <map>
#include <string>
#include <string_view>

class CRegistrar
{
public:
    using Replacements = std::map<std::string, std::string>;

    // classes says where HKCR's part goes: HKCR itself (RegScope::Classes), or the user's classes for
    // a per-user registration (RegScope::User). E_INVALIDARG for a malformed script or an unknown
    // replacement; else S_OK or the first registry failure.
    static HRESULT Run(std::string_view script, const Replacements& replacements, bool registering,
                       RegScope classes = RegScope::Classes);
};
