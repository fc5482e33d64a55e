// mms-dump <file>: reads a stored MMS message as the message service does, prints its header fields
// and its parts, then writes the parts beside the file and prints the files written. A tool for
// looking at a message a user reports; exit status 0 when the parts were written, 1 otherwise.
#include "automation/mms/CMMSPduParser.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Reads the message twice with separate parsers: the first works on bytes in memory and feeds the
// printing, the second is given the path and writes the part files. PrintHeaders asks the header
// set for each code in every value form, since it does not know which form a field was stored in,
// and PrintParts lists the body's parts. Once the file has been opened, the second reading alone
// decides the exit status.
void PrintHeaders(const CPduHeaderSet& headers)
{
    for (int code = 0x81; code <= 0xBF; ++code) {
        // Zero is a valid octet and is printed; a negative result means there is none.
        if (const int octet = headers.octetOf(code); octet >= 0)
            std::printf("  0x%02X octet 0x%02X\n", code, octet);
        // Here only -1 stands for no value, so 0 is printed too.
        if (const int value = headers.longOf(code); value != -1)
            std::printf("  0x%02X long %d\n", code, value);
        if (const std::string text = headers.textOf(code); !text.empty())
            std::printf("  0x%02X text \"%s\"\n", code, text.c_str());
        if (const CEncodedString encoded = headers.encodedOf(code); !encoded.IsEmpty())
            std::printf("  0x%02X encoded \"%s\" charset %d\n", code, encoded.Text().c_str(),
                        encoded.Charset());
        for (const CEncodedString& entry : headers.encodedListOf(code))
            std::printf("  0x%02X list \"%s\" charset %d\n", code, entry.Text().c_str(), entry.Charset());
    }
}

void PrintParts(const CPduBody& body)
{
    int index = 0;
    for (const CPduPart& part : body.parts()) {
        std::printf("  %d: type \"%s\" name \"%s\" content-id \"%s\" location \"%s\" %zu bytes\n", index++,
                    part.header(CPduPart::kContentType).c_str(), part.header(CPduPart::kName).c_str(),
                    part.header(CPduPart::kContentId).c_str(),
                    part.header(CPduPart::kContentLocation).c_str(), part.data().size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mms-dump <file>\n");
        // Wrong usage has its own status, 2, so a script can tell it from a failed message, 1.
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mms-dump: cannot open %s\n", argv[1]);
        return 1;
    }
    // The braces matter: with parentheses this line would declare a function instead of a vector.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    CMMSPduParser reader;
    // The buffer is given away here, so bytes must not be used below. The one cursor goes first to
    // parseHeaders and then to parseMultipartBody.
    CMMSPduParser::Cursor cursor = reader.LoadBuffer(std::move(bytes));
    const bool headersRead = reader.parseHeaders(cursor);
    std::printf("headers%s:\n", headersRead ? "" : " (a message type this reader refuses)");
    // Printed after a refusal too, to show what the header set holds at that point.
    PrintHeaders(reader.Headers());
    std::printf("mandatory fields %s\n",
                CMMSPduParser::checkMandatoryHeader(reader.Headers()) ? "present" : "missing");
    if (!reader.StartParameter().empty() || !reader.TypeParameter().empty())
        std::printf("root: start \"%s\" type \"%s\"\n", reader.StartParameter().c_str(),
                    reader.TypeParameter().c_str());
    if (headersRead) {
        const CPduBody body = reader.parseMultipartBody(cursor);
        std::printf("parts (%d):\n", body.partCount());
        PrintParts(body);
    }

    // A fresh parser, so no state of the first reading carries over into the one that writes
    // files.
    CMMSPduParser parser;
    std::vector<std::string> files;
    const bool parsed = parser.Parse(argv[1], files);
    std::printf("files written%s:\n", parsed ? "" : " (none: the message was refused)");
    for (const std::string& file : files)
        std::printf("  %s\n", file.c_str());
    return parsed ? 0 : 1;
}
