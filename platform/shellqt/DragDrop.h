// Drags between a module's data objects and Qt, as the system's RegisterDragDrop and DoDragDrop do
// them: a registered widget hands Qt's drag events to its IDropTarget (screen points, the key state,
// the effect the target answers becomes the action Qt reports), and a drag of an IDataObject runs
// Qt's drag with the data read lazily (DataObjectMime.h). The source's QueryContinueDrag is asked
// when the button goes up, before the target reads any data, as the system's drag loop asks it.
// GUI thread only.
#pragma once

#include "platform/shell/DataObject.h"

constexpr HRESULT DRAGDROP_E_NOTREGISTERED = MakeHResult(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = MakeHResult(0x80040101);

// window: the widget (WidgetHandle.h). The target is held until RevokeDragDrop or the widget's end.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);
// DRAGDROP_S_DROP with the effect the target took, or DRAGDROP_S_CANCEL (*effect none).
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);
