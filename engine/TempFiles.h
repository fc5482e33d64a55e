// The temporary files the engine writes a download into, beside its target file: "." + name + ending
// for a whole download, "." + name + "." + tag + ending for a patched or a version download. They are
// never synced (the file filter leaves them out), and a download resumes from its temporary file.
#pragma once

// The ending of every temporary file the engine makes.
inline constexpr char kTempEnding[] = ".~$tansy_tmp";
