// What the cloud views of one process share (besides CIVDShellView's static receivers): the list style
// the last view chose, the views by list window (each entry holds a reference to its view), the queue
// of lists waiting for a side bar, and the view last made outside the file manager. Lock A guards the
// views, lock C the side-bar queue; no code holds two of the view-wide locks at once.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/endpoint/CopyData.h"
#include "platform/shell/ShellTypes.h"
#include "platform/shellqt/WindowMessage.h"

#include <functional>
#include <mutex>

class CIVDShellView;
class CVDListView;
class QWidget;

// A request posted to a view window within the process (WM_VD_VIEW_POSTED_COPYDATA): owns its copy,
// freed with the event, also when the window goes before it arrives.
class CPostedCopyData : public CWindowMessage
{
public:
    explicit CPostedCopyData(const plat::CopyData& request);
    const plat::CopyData& Request() const { return m_request; }

private:
    plat::CopyData m_request;
};

namespace vdview {

DWORD ListStyle();
void SetListStyle(DWORD style);

// Registers the view under its list window (one reference taken) / removes it (the reference given
// back to the caller, null when it was not there).
void AddView(CVDListView* list, QWidget* viewWindow, CIVDShellView* view);
CComPtr<CIVDShellView> RemoveView(CVDListView* list);
// Runs visit for each registered view under lock A, in map order, until it answers false.
void VisitViews(const std::function<bool(CVDListView* list, QWidget* viewWindow, CIVDShellView* view)>& visit);
int ViewCount();

// Lock A, also held while a view's image lists are made or destroyed.
std::mutex& LockA();

// This thread's side bar state: 1 expanded (the start), 0 collapsed; and whether a browser window of
// this thread is watched already (the first view of a thread tells the program it started).
int& SideBarExpanded();
QWidget*& WatchedBrowser();

// Appends the list to the side-bar queue and has the GUI thread work the queue off.
void QueueSideBar(CVDListView* list);

// The view made last in a host other than the file manager (cleared when that view goes).
void SetFileDialogView(CIVDShellView* view);
CIVDShellView* FileDialogView();
void ForgetFileDialogView(CIVDShellView* view);

} // namespace vdview
