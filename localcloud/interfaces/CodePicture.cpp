// A verify code drawn as a BMP (CodePicture.h).
#include "localcloud/interfaces/CodePicture.h"

#include <cstdint>
#include <cstring>

namespace localcloud {

namespace {

// The glyph, gap and margin sizes count font dots; kScale turns dots into pixels at the very end.
// A four-character code is 2 * 2 + 4 * 7 = 32 dots wide and 11 dots high, so 96 by 33 pixels.
constexpr int kScale = 3;
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGap = 2;
constexpr int kMargin = 2;

// Rows of a 5x7 font, the leftmost dot in bit 4.
const uint8_t* Glyph(char c)
{
    // Each number is one row as a five-bit mask: 14 is 01110, the rounded top of the 0. The
    // letters A to F follow the digits, from index 10.
    static const uint8_t kDigits[16][kGlyphHeight] = {
        {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},      {14, 17, 1, 2, 4, 8, 31},
        {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14},
        {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},       {14, 17, 17, 14, 17, 17, 14},
        {14, 17, 17, 15, 1, 2, 12},   {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30},
        {14, 17, 16, 16, 16, 17, 14}, {28, 18, 17, 17, 17, 18, 28}, {31, 16, 16, 30, 16, 16, 31},
        {31, 16, 16, 30, 16, 16, 16}};
    if (c >= '0' && c <= '9')
        return kDigits[c - '0'];
    if (c >= 'A' && c <= 'F')
        return kDigits[c - 'A' + 10];
    // Lower-case letters end here too; the caller then leaves the cell in the background colour
    // but still takes its width.
    return nullptr;
}

// Low byte first, as BMP headers need it. The string must already reach past at + 1, since nothing
// here grows it.
void Put16(std::string& out, size_t at, uint16_t v)
{
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

std::string CodePictureBmp(const std::string& code)
{
    const int cells = static_cast<int>(code.size());
    const int width = (2 * kMargin + cells * (kGlyphWidth + kGap)) * kScale;
    const int height = (2 * kMargin + kGlyphHeight) * kScale;
    // BMP rows are padded to a multiple of four bytes: one character gives 33 pixels, 99 bytes,
    // and a stride of 100.
    const int stride = (width * 3 + 3) / 4 * 4;
    constexpr int kHeaders = 14 + 40;
    // The zero fill matters: the header fields not set below, such as the compression (0 is
    // uncompressed), and the padding of the rows keep it.
    std::string bmp(kHeaders + static_cast<size_t>(stride) * height, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    Put32(bmp, 10, kHeaders);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, static_cast<uint32_t>(width));
    Put32(bmp, 22, static_cast<uint32_t>(height));
    Put16(bmp, 26, 1);
    Put16(bmp, 28, 24);
    Put32(bmp, 34, static_cast<uint32_t>(stride) * height);
    for (int y = 0; y < height; ++y) {
        // BMP rows run bottom up.
        char* row = bmp.data() + kHeaders + static_cast<size_t>(height - 1 - y) * stride;
        const int dotY = y / kScale - kMargin;
        for (int x = 0; x < width; ++x) {
            const int dotX = x / kScale - kMargin;
            // In the left margin dotX is negative and -1 / 7 is 0, so the cell alone would look
            // valid; the test of dotX >= 0 rules that out. In the right margin cell equals cells.
            const int cell = dotX / (kGlyphWidth + kGap);
            const int inCell = dotX % (kGlyphWidth + kGap);
            bool ink = false;
            // For "0" at y = 6, dotY is 0 and the row is 14: x = 6 reads bit 4, no ink, and x = 9
            // reads bit 3, ink.
            if (dotX >= 0 && dotY >= 0 && dotY < kGlyphHeight && cell < cells && inCell < kGlyphWidth)
                if (const uint8_t* glyph = Glyph(code[cell]))
                    ink = (glyph[dotY] >> (kGlyphWidth - 1 - inCell)) & 1;
            const uint8_t blue = ink ? 0x50 : 0xF4, green = ink ? 0x28 : 0xEE, red = ink ? 0x20 : 0xE6;
            // A 24-bit BMP pixel is stored as blue, green, red.
            row[x * 3] = static_cast<char>(blue);
            row[x * 3 + 1] = static_cast<char>(green);
            row[x * 3 + 2] = static_cast<char>(red);
        }
    }
    return bmp;
}

} // namespace localcloud
