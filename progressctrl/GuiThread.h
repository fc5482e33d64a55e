// Running an export's work on the GUI thread: at once when called there, else as a blocking queued call
// onto the application's thread (whose event loop must run, as the installer's does). Without a
// QApplication there are no widgets to make, and the export gives its failure value.
#pragma once

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

template <class Work, class Result = decltype(std::declval<Work>()())>
Result OnGuiThread(Work&& work, Result failure)
{
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return failure;
    if (QThread::currentThread() == app->thread())
        return work();
    Result result = failure;
    QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::BlockingQueuedConnection, &result);
    return result;
}
