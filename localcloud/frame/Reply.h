// The reply a route builds: status, headers and a body (text, or a range of a file for downloads),
// plus what the frame's fault injection asks of the transport (drop the connection, cut the body).
//
// XML replies are built with pugixml; elements appear in the order they were appended, which is the
// order the client's readers search them in (see NewResult and AddText).
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace localcloud {

class CReply
{
public:
    int m_status = 200;
    std::string m_contentType = "text/plain";
    std::string m_body;
    std::vector<std::pair<std::string, std::string>> m_headers;

    // A file range as body (downloads): used when m_filePath is set.
    std::string m_filePath;
    int64_t m_fileOffset = 0;
    int64_t m_fileLength = 0;
    // The file was made for this reply: it is removed as soon as it is open for sending.
    bool m_fileIsTemporary = false;
    // The file range goes out without Content-Length: the body ends when the connection closes, as
    // some servers send it.
    bool m_fileWithoutLength = false;

    // Set by the frame from a fault rule.
    bool m_drop = false;
    int64_t m_cutAfter = -1;
    // A slow body: pieces of m_paceBytes bytes, m_paceMs apart (0: the body goes out at once).
    int64_t m_paceBytes = 0;
    int m_paceMs = 0;
    // A compressing server's reply: the body goes out packed whole (see Pack).
    bool m_packWhole = false;
    // Every byte of the body goes out flipped (its length and headers stay as they are).
    bool m_corrupt = false;
    // A 206's body goes on this many bytes past its range (the file's next bytes, then 'x').
    int64_t m_overlong = 0;
    std::string m_fault;

    void Text(int status, const std::string& text, const std::string& contentType = "text/plain");
    // The document as the body: UTF-8, declaration, no indentation.
    void Xml(const pugi::xml_document& doc, int status = 200);
    // "<result resultCode=... [desc=...]/>" alone.
    void Result(int code, const std::string& desc = {}, int status = 200);
    void File(const std::string& path, int64_t offset, int64_t length, const std::string& contentType);
    void Header(const std::string& name, const std::string& value) { m_headers.emplace_back(name, value); }
    // The body (text or file range) packed whole with gzip, with "Content-Encoding: gzip"; an empty
    // body, or one that has a content encoding already, stays as it is. False when packing failed.
    bool Pack();
};

// A gzip stream of data appended to packed.
bool GzipPack(const std::string& data, std::string& packed);

// Starts a document: the declaration (version 1.0, UTF-8) and the root element called root, which it
// returns.
pugi::xml_node NewDocument(pugi::xml_document& doc, const char* root);
// Starts a reply document: declaration and root "result" with its resultCode (and desc when not
// empty). Returns the root, to which the payload elements are appended.
pugi::xml_node NewResult(pugi::xml_document& doc, int code, const std::string& desc = {});
// Appends <name>text</name> to parent and returns it.
pugi::xml_node AddText(pugi::xml_node parent, const char* name, const std::string& text);
std::string XmlText(const pugi::xml_document& doc);

} // namespace localcloud
