// The setters the fillers and result handlers share: a value object made from its class id as its own
// interface, and its properties put from the SDK's texts (the object keeps copies).
#pragma once

#include "ValueFillers.h"

#include "platform/com/BStr.h"
#include "platform/com/Variant.h"

#include <string>
#include <vector>

namespace mossel {

template <typename I> I* CreateValue(const CLSID& clsid)
{
    return static_cast<I*>(CreateValueObject(clsid, I::kIid));
}

template <typename I> void PutText(I* object, HRESULT (I::*put)(BSTR), const std::string& text)
{
    plat::CBStr value;
    *value.Out() = TextToBStr(text);
    (object->*put)(value.Get());
}

template <typename I> void PutNumber(I* object, HRESULT (I::*put)(LONG), const std::string& text)
{
    (object->*put)(TextToLong(text));
}

// Puts the list and clears it.
template <typename I> void PutList(I* object, HRESULT (I::*put)(VARIANT), VARIANT list)
{
    (object->*put)(list);
    VariantClear(&list);
}

// A list of the objects make(item) gives, in the items' order; an object that could not be made is
// left out.
template <typename Item, typename Make> VARIANT ObjectList(const std::vector<Item>& items, Make make)
{
    std::vector<VARIANT> elements;
    elements.reserve(items.size());
    for (const Item& item : items)
        if (IDispatch* object = make(item))
            elements.push_back(ObjectElement(object));
    return ListOf(std::move(elements));
}

} // namespace mossel
