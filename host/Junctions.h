// CJunctions: the namespace junctions the Computer root shows, as the file manager finds them: the
// subkeys (class ids) of "MyComputer\NameSpace" in the user's hive and then the machine's (a class in
// both is listed once), each named by its key's default value, else by its class's default value in
// HKCR. A subkey that is not a class id is skipped.
#pragma once

#include "platform/com/Guid.h"

#include <string>
#include <vector>

struct SJunction
{
    CLSID clsid;
    std::string name;
};

class CJunctions
{
public:
    static constexpr char kNameSpaceKey[] =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace";

    static std::vector<SJunction> List();
};
