// ISkinObjResBase: a skin package the windows are drawn from. A process opens its own skin once at
// start-up (OpenSkinW: the program keeps it in theApp.m_pDUIRes) and frees it at exit (FreeSkin) after
// the last window is gone; the skin library's boxes draw from it unless they are given another package
// (LoadSkin), as a module that lives in another program's process is.
//
// The package is a folder ("Skin/Nimbra.dui" beside the program) of Qt Designer forms, one "<name>.ui"
// per form, and of images, "images/<name>.png"; the style sheet ("Skin/Default.skn") dresses every form
// built from it. A form is built onto the window that owns it: the window takes the form's size and
// loses the system frame (the form draws caption and caption buttons itself), and the form's controls
// report to the window as skin messages (UIMsgEvent.h). Controls are then found by object name
// (DUIHelper.h). Forms refer to the icon-and-text control as the custom widget CDUIIconText and to
// the animated picture as CPictureEx.
//
// GUI thread only.
#pragma once

#include <QPixmap>
#include <QString>

#include <map>
#include <memory>
#include <string>

class QWidget;

// The skin's objects as the windows hold them: a form and its controls are widgets, owned by the
// window they were built on; a list item is the list's own.
using IUIFormObj = QWidget;
using IDUIControlBase = QWidget;
using IDUIStatic = QWidget;

class ISkinObjResBase
{
public:
    // The property of a form's list that points to the package its item forms come from.
    static constexpr char kListSkinProperty[] = "duiSkin";

    ISkinObjResBase(QString packageDir, QString styleSheet);

    // Builds the form of that name onto the owner window (any widget; a top-level one also takes the
    // form's size and loses its frame); null when the package has no such form.
    IUIFormObj* CreateForm(const QString& name, QWidget* owner);
    // The named image, loaded once and kept with the package; null when there is none.
    const QPixmap* GetImage(const QString& name);

private:
    QString m_strPackageDir;
    QString m_strStyleSheet;
    std::map<QString, QPixmap> m_images;
};

// Loads the package folder with the style sheet (paths relative to the program's folder unless
// absolute); null when either cannot be read. The caller keeps it while windows use it.
std::unique_ptr<ISkinObjResBase> LoadSkin(const std::string& package, const std::string& skin);
// Loads the package as LoadSkin does and keeps it as the process's skin; null when it cannot be read
// (a skin opened before stays). A second call replaces the skin (only before any window uses it).
ISkinObjResBase* OpenSkinW(const std::string& package, const std::string& skin);
// The process's skin; null before OpenSkinW and after FreeSkin.
ISkinObjResBase* CurrentSkin();
// Frees the skin; windows built from it must be gone.
void FreeSkin();
