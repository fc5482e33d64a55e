// Zip archives of the program, over minizip: the log upload packs its folder, and downloaded packages
// (the address book's add-in) are unpacked.
//
// Paths are native UTF-8 paths. Entry names use '/', as the zip format says; when unpacking, '\' counts
// as a separator too, since archives made on the original system use it. An entry that would land
// outside the destination (a ".." part, an absolute path, a drive letter) is refused and nothing of it
// is written; so is one that would pass through a symbolic link already in the destination.
#pragma once

#include <string>

#include <minizip/zip.h>

// Creates every missing folder above the path's last '/'.
void CreateParentDirs(const std::string& path);
// The part of path behind as many characters as base has; "" when path is not longer than base.
std::string GetPathRemainder(const std::string& base, const std::string& path);

// Packs the folder's whole tree into a new archive: folders as entries ending in '/', files under their
// path relative to the folder. False when the folder is missing, the archive cannot be made, any entry
// cannot be added, or the archive does not close cleanly. An empty folder gives an empty archive.
bool ZipFolder(const std::string& zipFile, const std::string& folder);
// The walk behind ZipFolder: adds folder's entries below root (root ends with '/').
bool AddFolderToZip(zipFile zip, const std::string& folder, const std::string& root);

// Extracts every entry it may under destDir (created when missing). False when the archive is missing
// or cannot be opened or listed; otherwise whether the archive closed cleanly: an entry that fails or
// is refused does not change the result.
bool UnzipFile(const std::string& zipFile, const std::string& destDir);
