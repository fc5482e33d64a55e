// The temporary files the engine writes a download into, beside its target file: "." + name + ending
// for a whole download, "." + name + "." + tag + ending for a patched or a version download. They are
// never synced (the file filter leaves them out), and a download resumes from its temporary file.
#pragma once

#include <string>

class CUserDB;

// The ending of every temporary file the engine makes.
inline constexpr char kTempEnding[] = ".~$tansy_tmp";

// The most a temporary name puts between the target's name and the ending: "." and the 16 hex digits
// of a version download's tag.
inline constexpr size_t kTempMiddleBytes = 17;

// "." + the target's name, as every temporary name of that target begins: the name whole when each of
// them fits the file system's limit with it, else cut so that they do (plat::FitName, which keeps long
// names that begin alike apart).
std::string TempStem(const std::string& targetName);

// True when name (a file name, no folder) has the form of the engine's temporary files.
bool IsEngineTempName(const std::string& name);

// True when a download that has not ended (waiting, running, paused or to be tried again) targets a
// file whose temporary files are named so: its bytes may be coming into it, or it resumes from it.
// A temporary file no such download claims is left over (its download was given up, or its folder was
// renamed away under it) and may go. True as well when the task table cannot be read.
bool TempClaimed(CUserDB& db, const std::string& tempName);
