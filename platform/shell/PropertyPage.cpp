/*
 * Makes and frees page handles, each keeping one reference on its page from creation until it is
 * destroyed.
 */
#include "PropertyPage.h"

#include <new>

HPROPSHEETPAGE CreatePropertySheetPage(IPropertyPage* page)
{
    if (!page)
        return nullptr;
    auto* handle = new (std::nothrow) tagPropSheetPage{page};
    if (handle)
        page->AddRef();
    return handle;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE handle)
{
    if (!handle)
        return 0;
    handle->page->Release();
    delete handle;
    return 1;
}
