// IUploadLogUi: the log-upload windows and task as the upload triggers use them: the feedback window, and
// one upload task whose progress a tip window near the tray shows. The application object reaches them
// only through this interface (CTansyApp::SetUploadLogUi).
#pragma once

#include <QRect>

#include <string>

struct tagUploadLogJob
{
    std::string title;
    std::string description;
    int option = 0;
    bool automatic = false;
    // The archive's name, shown in the tip: the account's mobile number followed by "....pc.zip".
    std::string archiveName;
};

class IUploadLogUi
{
public:
    virtual ~IUploadLogUi() = default;

    // Opens a new feedback window in place of an open one.
    virtual void OpenFeedbackWindow() = 0;
    // Starts the upload task, its progress reset in the tip; false when its thread could not start (the
    // task then ends as failed and clears CTansyApp::m_bUploadLogRunning itself).
    virtual bool StartUpload(const tagUploadLogJob& job) = 0;
    // Places the progress tip top-most, without activating it.
    virtual void PlaceTip(const QRect& where) = 0;
};
