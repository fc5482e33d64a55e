// Splitting of native paths ("/" separates; "\" is an ordinary character of a name on Linux) into
// folder, name and extension. Used on local paths and on the relative paths the engine stores.
#pragma once

#include <string>

// The folder up to and including the last "/", the last component's part before its last "." and the
// part from that "." on. A dot-name such as "/dir/.profile" keeps its whole name and no extension.
void SplitPath(const std::string& path, std::string& folder, std::string& name, std::string& ext);

// The name without the extension, or with it when `withExt` is set (for "/a/b.tar.gz": "b.tar" and
// "b.tar.gz").
std::string GetFileName(const std::string& path, bool withExt);
// The extension with its "."; empty when the name has none.
std::string GetFileExt(const std::string& path);
// The folder with its trailing "/" ("/a/" for "/a/b.txt"); empty for a bare name.
std::string GetFileDir(const std::string& path);
