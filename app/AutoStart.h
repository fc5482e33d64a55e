// Start at log-in: the desktop's autostart entry "Nimbra.desktop" in $XDG_CONFIG_HOME/autostart, whose
// Exec line runs the program with its autostart argument ("/AUTORUN"; the program then waits
// AutoRunSleepTime before it starts). The settings window is the entry's only writer and reader.
//
// The program's path is quoted on the Exec line as the desktop-entry format asks, so a path with
// blanks or quotes starts this program and nothing else.
#pragma once

#include <string>

namespace autostart {

// The entry's file.
std::string EntryPath();
// The Exec value for the program: its quoted path followed by " /AUTORUN".
std::string ExecLine(const std::string& program);
// Writes the entry in one step (a temporary file put in place); false when it cannot be written.
bool Enable(const std::string& program);
// Removes the entry; true when none is left.
bool Disable();
// The program the entry starts (the Exec line's first argument, unquoted); "" without an entry.
std::string EntryProgram();
// Whether the entry starts this program.
bool StartsProgram(const std::string& program);

} // namespace autostart
