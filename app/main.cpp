// Nimbra: the desktop program. The Qt application first, then the application object's life.
#include "app/Tansy.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program lives beside the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own dialogs (the folder picker) speak the user's language.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    return theApp.Run(argc, argv);
}
