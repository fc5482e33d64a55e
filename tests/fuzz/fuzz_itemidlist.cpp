// libFuzzer target of the item-ID list walker and the data-transfer blocks built on it: the bounded
// walk over outside bytes, shell item lists (CIDA) and file lists (CF_HDROP). The first byte picks the
// reader. Besides a crash, the run aborts when an accepted list reaches past its buffer or does not
// walk to the same size, or when what a reader accepted does not build and read back the same.
#include "platform/shell/DropFiles.h"
#include "platform/shell/IdListArray.h"
#include "platform/shell/ItemIdList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckList(const uint8_t* data, size_t size)
{
    const size_t accepted = ILCheckSize(data, size);
    if (accepted == 0) {
        if (ILCloneChecked(data, size))
            std::abort();
        return;
    }
    if (accepted > size || accepted < 2)
        std::abort();
    PIDLIST_RELATIVE copy = ILCloneChecked(data, size);
    if (!copy || ILGetSize(copy) != accepted || std::memcmp(copy, data, accepted) != 0)
        std::abort();
    // The trusted walkers agree with the bounded one on an accepted list.
    UINT items = 0;
    for (PCUIDLIST_RELATIVE item = copy; !ILIsEmpty(item); item = ILGetNext(item))
        ++items;
    if (items != ILCount(copy))
        std::abort();
    PIDLIST_RELATIVE twice = ILCombine(copy, copy);
    if (!twice || ILGetSize(twice) != 2 * accepted - 2 || ILCheckSize(twice, ILGetSize(twice)) != ILGetSize(twice))
        std::abort();
    ILFree(twice);
    ILFree(copy);
}

void CheckIdListArray(const uint8_t* data, size_t size)
{
    PIDLIST_ABSOLUTE folder = nullptr;
    std::vector<PIDLIST_RELATIVE> items;
    if (!CIdListArray::Parse(data, size, &folder, items)) {
        if (folder || !items.empty())
            std::abort();
        return;
    }
    HGLOBAL rebuilt = CIdListArray::Build(folder, std::vector<PCUIDLIST_RELATIVE>(items.begin(), items.end()));
    PIDLIST_ABSOLUTE folder2 = nullptr;
    std::vector<PIDLIST_RELATIVE> items2;
    if (!rebuilt || !CIdListArray::Parse(GlobalLock(rebuilt), GlobalSize(rebuilt), &folder2, items2))
        std::abort();
    if (!ILIsEqual(folder, folder2) || items.size() != items2.size())
        std::abort();
    for (size_t i = 0; i < items.size(); ++i)
        if (!ILIsEqual(items[i], items2[i]))
            std::abort();
    GlobalFree(rebuilt);
    ILFree(folder);
    ILFree(folder2);
    for (PIDLIST_RELATIVE p : items)
        ILFree(p);
    for (PIDLIST_RELATIVE p : items2)
        ILFree(p);
}

void CheckDropFiles(const uint8_t* data, size_t size)
{
    std::vector<std::u16string> paths;
    if (!CDropFiles::Parse(data, size, paths)) {
        if (!paths.empty())
            std::abort();
        return;
    }
    HGLOBAL rebuilt = CDropFiles::Build(paths);
    std::vector<std::u16string> again;
    if (!rebuilt || !CDropFiles::Parse(GlobalLock(rebuilt), GlobalSize(rebuilt), again) || again != paths)
        std::abort();
    if (DragQueryFileW(rebuilt, 0xFFFFFFFFu, nullptr, 0) != paths.size())
        std::abort();
    GlobalFree(rebuilt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pick = data[0] % 3;
    ++data;
    --size;
    // The readers get a buffer of exactly the input's size, so any read past it is caught.
    std::vector<uint8_t> exact(data, data + size);
    const uint8_t* bytes = exact.empty() ? nullptr : exact.data();
    switch (pick) {
    case 0:
        CheckList(bytes, size);
        break;
    case 1:
        CheckIdListArray(bytes, size);
        break;
    default:
        CheckDropFiles(bytes, size);
        break;
    }
    return 0;
}
