// The program's skin in window tests (SkinTest.h).
#include "SkinTest.h"

#include "app/Tansy.h"

#include "skin/SkinObjRes.h"

namespace apptest {

bool OpenTestSkin()
{
    theApp.m_pDUIRes = OpenSkinW("Skin/Nimbra.dui", "Skin/Default.skn");
    return theApp.m_pDUIRes != nullptr;
}

} // namespace apptest
