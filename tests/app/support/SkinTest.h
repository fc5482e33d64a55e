// What the window tests of the program's skinned windows share: the program's skin opened from beside
// the test program (as the program opens it from beside itself), and modal boxes answered by a timer
// (ModalAnswer.h).
#pragma once

#include "support/ModalAnswer.h"

namespace apptest {

// Opens Skin/Nimbra.dui with Skin/Default.skn into theApp.m_pDUIRes; false when that fails.
bool OpenTestSkin();

} // namespace apptest
