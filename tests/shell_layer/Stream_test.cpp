// The memory stream a browser keeps a view's state in, and the format enumerator of data objects.
#include "platform/com/ComPtr.h"
#include "platform/shell/EnumFormatEtc.h"
#include "platform/shell/Stream.h"

#include <gtest/gtest.h>

namespace {

// Follows a view's state through a memory stream: write, rewind, read back, then two seeks that
// must be refused.
TEST(Stream, ViewStateIsWrittenAndReadBack)
{
    CComPtr<IStream> stream;
    // Attach takes over the reference the create call returns without adding another, so the
    // stream is released once, when the pointer goes.
    stream.Attach(SHCreateMemStream(nullptr, 0));
    ASSERT_TRUE(stream);
    const uint32_t state[2] = {1, 4}; // a version and a view mode, as a view saves them
    ULONG written = 0;
    ASSERT_EQ(stream->Write(state, sizeof state, &written), S_OK);
    EXPECT_EQ(written, sizeof state);
    uint64_t at = 99;
    // Writing left the position at 8, past the data, so a read without this rewind would get
    // nothing. The 99 preset shows that Seek really reports the new position.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(at, 0u);
    uint32_t read[3] = {};
    ULONG got = 0;
    // Asks for 12 bytes where 8 are stored.
    EXPECT_EQ(stream->Read(read, sizeof read, &got), S_FALSE) << "fewer bytes than asked";
    EXPECT_EQ(got, sizeof state);
    EXPECT_EQ(read[1], 4u);
    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    // 7 is none of the three seek origins, so the call is refused even with a zero offset.
    EXPECT_EQ(stream->Seek(0, 7, nullptr), STG_E_INVALIDFUNCTION);
}

// Walks a list of two formats past its end, then checks that a clone starts where its source
// stands.
TEST(EnumFormatEtc, HandsOutItsFormatsInOrder)
{
    const FORMATETC formats[] = {{0xC001, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                                 {15, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
    CComPtr<IEnumFORMATETC> e;
    ASSERT_EQ(SHCreateStdEnumFmtEtc(2, formats, &e), S_OK);
    FORMATETC out[3]{};
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(3, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[1].cfFormat, 15);
    EXPECT_EQ(e->Next(2, out, nullptr), E_INVALIDARG) << "a count above one needs the fetched count";
    ASSERT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    CComPtr<IEnumFORMATETC> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // The clone was made after one format was skipped, so its first is the second in the list, 15.
    EXPECT_EQ(clone->Next(1, out, &fetched), S_OK);
    EXPECT_EQ(out[0].cfFormat, 15);
    // One format is left at most, so skipping five runs off the end.
    EXPECT_EQ(e->Skip(5), S_FALSE);
}

} // namespace
