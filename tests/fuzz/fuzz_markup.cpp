// libFuzzer target of the XML kit CMarkup: parses arbitrary bytes as a reply would arrive, walks and
// edits the result with the cursor and builder operations the input picks, and checks that whatever the
// kit writes out parses back and writes out the same again.
#include "platform/markup/Markup.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string PickName(FuzzedDataProvider& in)
{
    static const char* const names[] = {"", "result", "a", "b", "item", "msgID ", "D:prop", "x y", "1bad"};
    if (in.ConsumeBool())
        return in.ConsumeRandomLengthString(12);
    return in.PickValueInArray(names);
}

// What the kit writes must read back, and writing that again must give the same text.
void CheckRoundTrip(const CMarkup& xml)
{
    const std::string first = xml.GetDoc();
    CMarkup back;
    const bool wellFormed = back.SetDoc(first);
    if (wellFormed != xml.IsWellFormed())
        std::abort();
    if (!first.empty() && back.GetDoc().empty())
        std::abort(); // written text that does not parse
    const std::string second = back.GetDoc();
    CMarkup again;
    again.SetDoc(second);
    if (again.GetDoc() != second)
        std::abort();
}

void Step(CMarkup& xml, FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 19)) {
    case 0:
        xml.FindElem(PickName(in));
        break;
    case 1:
        xml.FindChildElem(PickName(in));
        break;
    case 2:
        xml.IntoElem();
        break;
    case 3:
        xml.OutOfElem();
        break;
    case 4:
        xml.ResetPos();
        break;
    case 5:
        xml.ResetMainPos();
        break;
    case 6:
        xml.ResetChildPos();
        break;
    case 7:
        (void)(xml.GetTagName() + xml.GetChildTagName() + xml.GetData() + xml.GetChildData());
        break;
    case 8:
        (void)(xml.GetAttrib(PickName(in)) + xml.GetChildAttrib(PickName(in)));
        break;
    case 9:
        (void)(xml.GetSubDoc() + xml.GetChildSubDoc());
        break;
    case 10:
        xml.AddElem(PickName(in), in.ConsumeRandomLengthString(16), in.ConsumeIntegral<uint8_t>() & 1);
        break;
    case 11:
        xml.AddChildElem(PickName(in), in.ConsumeRandomLengthString(16), in.ConsumeIntegral<uint8_t>() & 1);
        break;
    case 12:
        xml.SetAttrib(PickName(in), in.ConsumeRandomLengthString(16));
        break;
    case 13:
        xml.SetChildAttrib(PickName(in), in.ConsumeIntegral<int>());
        break;
    case 14:
        xml.SetData(in.ConsumeRandomLengthString(16), in.ConsumeIntegral<uint8_t>() & 1);
        break;
    case 15:
        xml.SetChildData(in.ConsumeRandomLengthString(16), in.ConsumeIntegral<uint8_t>() & 1);
        break;
    case 16:
        xml.SetElemContent(in.ConsumeRandomLengthString(64));
        break;
    case 17:
        xml.AddChildSubDoc(in.ConsumeRandomLengthString(64));
        break;
    case 18:
        xml.AddSubDoc(xml.GetChildSubDoc());
        break;
    default: {
        const CMarkup copy(xml);
        xml = copy;
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string text = in.ConsumeRandomLengthString(size);
    CMarkup xml;
    xml.SetDoc(text);
    CheckRoundTrip(xml);
    for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; ++steps)
        Step(xml, in);
    CheckRoundTrip(xml);
    return 0;
}
