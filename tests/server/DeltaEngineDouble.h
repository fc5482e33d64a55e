// Stands in for the engine's delta documents in the sync-disk tests, written from their layout alone:
// the multipart document of an incremental upload (matched blocks by range and XML, literal blocks with
// their bytes, the "Context-Type" and "octect-stream" spellings as the engine writes them), the ranges
// of an incremental download (the literal blocks) and the rebuild of the new version from the local
// file and the servlet's answer (each part found by the first "=" after the previous one). It checks
// nothing itself; the tests compare what comes out.
#pragma once

#include "platform/rsync/Diff2V.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace servertest {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string RangeText(int64_t start, int64_t length)
{
    return std::to_string(start) + "-" + std::to_string(start + length - 1);
}

// The upload document for blocks of the local file's content.
inline std::string UploadDocument(const std::vector<tagDiffBlock>& blocks, const std::string& local,
                                  const std::string& boundary)
{
    const std::string delimiter = "--" + boundary;
    std::string doc = delimiter + "\r\n";
    int64_t placed = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const tagDiffBlock& block = blocks[i];
        if (block.type == DIFF_BLOCK_MATCHED) {
            doc += "Context-Type:text/xml; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\nRange:bytes=" +
                   RangeText(placed, block.length) +
                   "\r\nClientSrv:1\r\n\r\n<?xml version='1.0' encoding='utf-8'?>\r\n"
                   "<root>\r\n<srcRange>" +
                   RangeText(block.offset, block.length) + "</srcRange>\r\n</root>\r\n";
        } else {
            doc +=
                "Context-Type:application/octect-stream\r\nContent-Transfer-Encoding: 8bit\r\nRange: bytes=" +
                RangeText(block.offset, block.length) + "\r\nClientSrv:0\r\n\r\n" +
                local.substr(static_cast<size_t>(block.offset), static_cast<size_t>(block.length)) + "\r\n";
        }
        placed += block.length;
        if (i + 1 < blocks.size())
            doc += delimiter + "\r\n";
    }
    return doc + delimiter + "--";
}

// The new version from the local file and the servlet's answer; "" when a literal block has no part.
inline std::string Rebuild(const std::vector<tagDiffBlock>& blocks, const std::string& local,
                           const std::string& answer, const std::string& boundary)
{
    std::map<int64_t, size_t> positions; // range start -> where its bytes begin in the answer
    size_t p = 0;
    while (answer.size() > boundary.size() && p + boundary.size() < answer.size()) {
        const size_t eq = answer.find('=', p);
        const size_t dash = eq == std::string::npos ? eq : answer.find('-', eq);
        const size_t cr = dash == std::string::npos ? dash : answer.find('\r', dash);
        if (cr == std::string::npos)
            break;
        const int64_t start = std::atoll(answer.substr(eq + 1, dash - eq - 1).c_str());
        const int64_t end = std::atoll(answer.substr(dash + 1, cr - dash - 1).c_str());
        const size_t q = answer.find("\r\n\r\n", cr);
        if (q == std::string::npos)
            break;
        positions[start] = q + 4;
        p = q + 4 + static_cast<size_t>(end - start + 1) + 2;
    }
    std::string out;
    for (const tagDiffBlock& block : blocks) {
        if (block.type == DIFF_BLOCK_MATCHED) {
            out += local.substr(static_cast<size_t>(block.offset), static_cast<size_t>(block.length));
            continue;
        }
        const auto at = positions.find(block.offset);
        if (at == positions.end())
            return {};
        out += answer.substr(at->second, static_cast<size_t>(block.length));
    }
    return out;
}

} // namespace servertest
