// The multipart body of an MMS message: its parts in the order the parser settles (the root part
// first), the attachment files they are written to beside the MMS file, and the list of those files.
//
// Part names come from the file, so they are outside input: only a name's last component is used, a
// name that is not one plain component (empty, ".", "..") gets no file, and a file is placed without
// ever replacing what the folder holds (the MMS file included): a taken name gets "-2", "-3", ...
// A picture is re-saved as PNG; one that cannot be decoded keeps its own bytes under its own name.
#pragma once

#include "CPduPart.h"

#include <string>
#include <vector>

class CPduBody
{
public:
    void addPart(CPduPart part) { m_parts.push_back(std::move(part)); }
    void addPartFirst(CPduPart part) { m_parts.insert(m_parts.begin(), std::move(part)); }
    int partCount() const { return static_cast<int>(m_parts.size()); }
    const std::vector<CPduPart>& parts() const { return m_parts; }

    // directory ends in "/". False for an empty body or directory; else writes every part it can and
    // names each written part after its file.
    bool writePartToAttachFile(const std::string& directory);
    // Appends directory + name of every written part whose name is not the MMS file's own.
    void collectPartFiles(const std::string& path, std::vector<std::string>& list) const;

private:
    std::vector<CPduPart> m_parts;
};
