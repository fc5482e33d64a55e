// Test access to private members of the session and server classes (each class names these structs
// as friends). One definition for every test file of the folder.
#pragma once

#include "inc/server/src/Aas.h"
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Notify.h"

struct CAasProbe
{
    static std::string SecInfo(tagLoginParam param)
    {
        CAas::CaclSecInfo(param);
        return param.strSecInfo;
    }
    static std::string OsReleaseValue(const std::string& text, const std::string& key)
    {
        return CAas::OsReleaseValue(text, key);
    }
    static std::string FormatUserAgent(const std::string& name, const std::string& mark, int bits,
                                       const std::string& version, int compress)
    {
        return CAas::FormatUserAgent(name, mark, bits, version, compress);
    }
};

struct CServerBlockProbe
{
    static tagServerBlock IUser() { return CServerBlock::Load(CIUser::m_block); }
    static tagServerBlock Brume() { return CServerBlock::Load(CIBrume_user::m_block); }
    static tagServerBlock Notify() { return CServerBlock::Load(CNotify::m_block); }
};
