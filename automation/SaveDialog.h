// The save-file dialog of a page (XApplication.getSaveFileName), shown with Qt's file dialog on the
// page's thread. The page's filter is the system's form: pairs of a description and its patterns
// ("Text files\0*.txt;*.log\0All\0*.*\0\0"), which becomes Qt's "Text files (*.txt *.log);;All (*.*)".
#pragma once

#include <string>
#include <string_view>

namespace mossel {

// Qt's name filters of the page's filter (its whole text, NULs included). The pairs end at the first
// empty part (two NULs in a row) or at the end; a last description without patterns is left out.
std::u16string QtNameFilters(std::u16string_view filter);

// Shows the modal dialog: initDir first (empty: Qt's choice), defaultFileName in the name field (at
// most 259 characters). The chosen path, or empty when the person cancelled or no dialog could be
// shown (a host without a widget application).
std::u16string ShowSaveDialog(std::u16string_view initDir, std::u16string_view defaultFileName,
                              std::u16string_view filter);

} // namespace mossel
