// The verb document that hands a chosen menu command to the GUI program: the verb as the root element
// and each path as a child element of the same name, written by CMarkup (no declaration, each element
// on its own line ended by CR LF; "&", "<" and ">" escaped), sent as UTF-16LE without a terminator.
//
//   <SyncSet>\r\n<SyncSet>/s/Sync/a.txt</SyncSet>\r\n</SyncSet>\r\n        <SyncManage/>\r\n
#pragma once

#include <string>
#include <vector>

namespace shellex {

std::string VerbDocument(const std::string& verb, const std::vector<std::string>& paths);
// The document's bytes as the command window receives them.
std::string VerbDocumentBytes(const std::string& verb, const std::vector<std::string>& paths);

} // namespace shellex
