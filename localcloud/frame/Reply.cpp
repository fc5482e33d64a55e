// Replies of the local cloud's routes.
#include "localcloud/frame/Reply.h"

#include "localcloud/store/AtomicFile.h"

#include <httplib.h>

#include <algorithm>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace localcloud {

// Builds replies and switches the body between the two forms it can take. Text and File each clear
// the other's field, because a set m_filePath means the body comes from a file; Xml and Result
// both end in Text. Documents grow through NewDocument, NewResult and AddText and become a string
// in XmlText. Pack turns either form into a single gzip text body.
void CReply::Text(int status, const std::string& text, const std::string& contentType)
{
    m_status = status;
    m_body = text;
    m_contentType = contentType;
    m_filePath.clear();
}

void CReply::Xml(const pugi::xml_document& doc, int status)
{
    Text(status, XmlText(doc), "text/xml;charset=UTF-8");
}

void CReply::Result(int code, const std::string& desc, int status)
{
    pugi::xml_document doc;
    NewResult(doc, code, desc);
    Xml(doc, status);
}

void CReply::File(const std::string& path, int64_t offset, int64_t length, const std::string& contentType)
{
    m_body.clear();
    m_filePath = path;
    m_fileOffset = offset;
    m_fileLength = length;
    m_contentType = contentType;
}

bool CReply::Pack()
{
    for (const auto& [name, value] : m_headers)
        if (strcasecmp(name.c_str(), "Content-Encoding") == 0)
            return true;
    // Works on a copy, so a failed read or compression leaves the body and file path as they were.
    std::string data = m_body;
    if (!m_filePath.empty()) {
        if (!ReadWholeFile(m_filePath, data))
            return false;
        // substr throws when its start lies past the end, so the offset is capped at the size;
        // substr trims the length itself. With a 10-byte file, offset 8 and length 5 give 2 bytes,
        // and offset 20 gives none.
        data = data.substr(static_cast<size_t>(std::min<int64_t>(m_fileOffset, data.size())),
                           static_cast<size_t>(m_fileLength));
    }
    if (data.empty())
        return true;
    std::string packed;
    if (!GzipPack(data, packed))
        return false;
    // Once the path is cleared nothing opens the file for sending, so a temporary one has to be
    // removed here, while its path is still known.
    if (m_fileIsTemporary)
        unlink(m_filePath.c_str());
    m_filePath.clear();
    m_body = std::move(packed);
    Header("Content-Encoding", "gzip");
    return true;
}

bool GzipPack(const std::string& data, std::string& packed)
{
    httplib::detail::gzip_compressor pack;
    return pack.compress(data.data(), data.size(), true, [&packed](const char* bytes, size_t n) {
        packed.append(bytes, n);
        return true;
    });
}

pugi::xml_node NewDocument(pugi::xml_document& doc, const char* root)
{
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return doc.append_child(root);
}

pugi::xml_node NewResult(pugi::xml_document& doc, int code, const std::string& desc)
{
    pugi::xml_node result = NewDocument(doc, "result");
    // pugixml copies the value, so the temporary string may end with this statement.
    result.append_attribute("resultCode") = std::to_string(code).c_str();
    if (!desc.empty())
        result.append_attribute("desc") = desc.c_str();
    return result;
}

pugi::xml_node AddText(pugi::xml_node parent, const char* name, const std::string& text)
{
    pugi::xml_node node = parent.append_child(name);
    node.text().set(text.c_str());
    return node;
}

std::string XmlText(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

} // namespace localcloud
