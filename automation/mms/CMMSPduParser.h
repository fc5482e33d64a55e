// The MMS parser: splits a stored MMS message (one PDU of the MMS encapsulation, WSP binary encoding)
// into its parts. This file holds the parser's input buffer and the value primitives that the header
// and body readers share.
//
// The input is the file's bytes followed by one end octet 0xFF. A cursor points into the buffer and
// every primitive moves it forward over what it reads. 0xFF is the primitives' end sign: collectText
// and the value octets of parseLongInteger take it for the end only on the end octet; the others take
// any 0xFF where they look for a value as the end and give their failure result (-1, an empty text
// or record). Every length read from the file is checked against the bytes left, so no primitive
// reads past the end octet.
#pragma once

#include "CEncodedString.h"
#include "CPduBody.h"
#include "CPduHeaderSet.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CMMSPduParser
{
public:
    // Reads the MMS file at path (a "/" path; null fails), checks its headers, writes the parts of a
    // sent or retrieved message into files beside it and appends their paths to list. False, with the
    // list as it was, when the file cannot be read, the headers fail or no part was read.
    bool Parse(const char* path, std::vector<std::string>& list);

    using Cursor = const uint8_t*;
    // Content-Type parameters by code (0x81 charset, 0x83 type, 0x97 name, 0x99 start): the first
    // value stored for a code stays.
    using Parameters = std::map<uint8_t, std::string>;

    // Takes bytes as the input followed by the end octet; the cursor at the first byte.
    Cursor LoadBuffer(std::vector<uint8_t> bytes);
    Cursor End() const { return m_end; }

    // 0xFF (and no move) at an end sign.
    int readOctet(Cursor& cursor) const;
    int parseShortInteger(Cursor& cursor) const;
    // Up to 8 value octets, big-endian; more than 4 keep the low 32 bits.
    int parseLongInteger(Cursor& cursor) const;
    // At most 5 octets; a value above the int range is a failure.
    int parseUintvar(Cursor& cursor) const;
    int parseValueLength(Cursor& cursor) const;
    int parseIntegerValue(Cursor& cursor) const;
    // kind 0: a Text-string (a leading 0x7F skipped); kind 1: a Quoted-string (a leading 0x22 skipped).
    std::string parseText(Cursor& cursor, int kind) const;
    std::string collectText(Cursor& cursor) const;
    int skipOctets(Cursor& cursor, int count) const;
    CEncodedString parseEncodedString(Cursor& cursor) const;
    // The content type; its parameters go into parameters (skipped when it is null).
    std::string parseContentType(Cursor& cursor, Parameters* parameters) const;
    void parseContentTypeParameters(Cursor& cursor, Parameters* parameters, int64_t length) const;

    // Reads header fields into the header set until the Content-Type field (the body follows) or the
    // end; false for a message type this parser does not read (m-forward-req to m-cancel-conf).
    bool parseHeaders(Cursor& cursor);
    // The X-Mms-MMS-Version and the fields the message type requires are present.
    static bool checkMandatoryHeader(const CPduHeaderSet& headers);

    // The multipart body from the cursor: every entry that fits in the bytes left, the root part first.
    CPduBody parseMultipartBody(Cursor& cursor) const;
    // True when exactly length octets of part header fields were read into part.
    bool parsePartHeaderFields(Cursor& cursor, CPduPart& part, int length) const;
    // The part the message's start (Content-ID) or type parameter names.
    bool isRootPart(const CPduPart& part) const;

    const CPduHeaderSet& Headers() const { return m_headers; }
    // The start (0x99) and type (0x83) parameters of the message's Content-Type.
    const std::string& StartParameter() const { return m_start; }
    const std::string& TypeParameter() const { return m_type; }

private:
    bool ParseLoaded(const std::string& path, std::vector<std::string>& list);
    // Moves past an octet 0xFF inside the data; never past the end octet.
    void StepOverEndSign(Cursor& cursor) const;

    std::string m_path;
    std::vector<uint8_t> m_buffer;
    Cursor m_end = nullptr;
    CPduHeaderSet m_headers;
    std::string m_start;
    std::string m_type;
};
