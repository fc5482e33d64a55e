// Secrets in the user's keyring (Keyring.h).
#include "app/Keyring.h"

#ifdef TANSY_HAVE_KEYCHAIN

#include <QCoreApplication>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Stores, fetches and deletes secrets by name through QtKeychain: each call sets up a job on its
// own stack and hands it to one helper, which waits in a nested event loop until the job has
// finished. Built without QtKeychain, storing and fetching report failure and deleting does
// nothing.
constexpr char kService[] = "Tansy";

// Runs the job to its end; false when it failed or there is no application to wait in.
bool Run(QKeychain::Job& job)
{
    if (!QCoreApplication::instance())
        return false;
    // QtKeychain deletes a finished job by default; these jobs are local variables of the callers,
    // so that delete would hit stack memory.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop wait;
    QObject::connect(&job, &QKeychain::Job::finished, &wait, &QEventLoop::quit);
    job.start();
    wait.exec();
    return job.error() == QKeychain::NoError;
}

} // namespace

bool CKeyring::Write(const std::string& name, const std::string& secret)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromStdString(name));
    job.setBinaryData(QByteArray::fromStdString(secret));
    return Run(job);
}

bool CKeyring::Read(const std::string& name, std::string& secret)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromStdString(name));
    if (!Run(job))
        return false;
    // Reached only after success, so a failed read leaves the caller's string as it was.
    secret = job.binaryData().toStdString();
    return true;
}

void CKeyring::Remove(const std::string& name)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromStdString(name));
    Run(job);
}

#else

bool CKeyring::Write(const std::string&, const std::string&)
{
    return false;
}

bool CKeyring::Read(const std::string&, std::string&)
{
    return false;
}

void CKeyring::Remove(const std::string&) {}

#endif
