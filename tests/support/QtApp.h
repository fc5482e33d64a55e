// The one QApplication of a GUI test program, made on first use (offscreen unless the environment
// names another platform, as a screenshot run under Xvfb does).
#pragma once

class QApplication;

namespace apptest {

QApplication& QtApp();

} // namespace apptest
