// One part of an MMS message's multipart body as the parser reads it: the part's data and a table of
// its header fields by WSP field code (0x91 content type, 0x97 name, 0xC0 Content-ID, 0x81 charset,
// 0x8E Content-Location, 0xC5 Content-Disposition, 0x98 filename). A later value for a code replaces
// the earlier one. CPduBody writes the data into a file and keeps the file's name under 0x97.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CPduPart
{
public:
    static constexpr uint8_t kContentType = 0x91;
    static constexpr uint8_t kName = 0x97;
    static constexpr uint8_t kContentId = 0xC0;
    static constexpr uint8_t kCharset = 0x81;
    static constexpr uint8_t kContentLocation = 0x8E;
    static constexpr uint8_t kDisposition = 0xC5;
    static constexpr uint8_t kFilename = 0x98;

    void setHeader(uint8_t code, const std::string& value) { m_headers[code] = value; }
    // An empty text when the code is absent.
    std::string header(uint8_t code) const;
    // An empty text is not stored; "<id>" stays as it is; any other text is wrapped in "<" and ">".
    void setContentId(const std::string& id);

    void setData(std::vector<uint8_t> data) { m_data = std::move(data); }
    const std::vector<uint8_t>& data() const { return m_data; }

    // Whether writePartToAttachFile placed the part's file (its name is then the file's name).
    bool written() const { return m_written; }
    void setWritten(bool written) { m_written = written; }

private:
    std::map<uint8_t, std::string> m_headers;
    std::vector<uint8_t> m_data;
    bool m_written = false;
};
