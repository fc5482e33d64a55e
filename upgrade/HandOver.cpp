// An upgrade run's hand-over to the installer (HandOver.h).
#include "upgrade/HandOver.h"

#include "upgrade/NetworkModule.h"
#include "upgrade/UpgradeFiles.h"

#include "Public/inc/Untils/IniFile.h"
#include "platform/core/Folders.h"
#include "platform/misc/TextLog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Decides from the package file's stored header whether a download is needed, then copies the
// installer out, verifies its MD5 and starts it. DownloadThreadProc fills the run from the offer
// and calls DownloadAndHandOver; HandOverReady covers a package that needs no fetching. With a
// package at hand, both reach StartIfAllowed, directly when the header already holds the expected
// digest, otherwise through CopyAndCheck. The header is the memory between runs: CheckFile
// rewrites it with the digest it computed, and the next run decides from that.
extern char** environ;

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// DowldStat.ini lets the installer start: the upgrade is forced, or the user watches the download.
bool StartAllowed(const std::string& folder)
{
    CIniFile ini;
    ini.SetFileName(plat::Folders::Join(folder, DOWNLOAD_STATE_FILE));
    if (!ini.SectionExists(DOWNLOAD_SECTION))
        return false;
    const std::string force = ini.GetString(DOWNLOAD_SECTION, DOWN_COMPLETE_FORCE);
    const std::string watched = ini.GetString(DOWNLOAD_SECTION, DOWN_COMPLETE_NOFORCE);
    if (force != "1" && watched != "1")
        return false;
    // Uses up the force flag before the installer is started, so one forced permission serves a
    // single attempt. The watched flag is left as it is and goes on allowing starts.
    ini.WriteString(DOWNLOAD_SECTION, DOWN_COMPLETE_FORCE, "0");
    return true;
}

// The last step of both ways: a verified installer starts when DowldStat.ini allows it. A copy that
// no longer matches is not started, and the package is dropped so that the next run fetches it again.
EHandOver StartIfAllowed(const tagUpgradeRun& run, const std::string& installer)
{
    // Asked first, so a run that may not start returns Verified without hashing the copy again.
    // Callers come here only after the stored digest or CheckFile matched the expected one.
    if (!StartAllowed(run.folder))
        return EHandOver::Verified;
    const int error = StartInstaller(installer, run.expectedDigest);
    // StartInstaller gives EPERM when a check on the opened copy fails: file type, owner, digest
    // or setting the mode. Removing the package removes its header too, so no stored digest can
    // vouch for it in the next run.
    if (error == EPERM) {
        std::remove(run.packagePath.c_str());
        return EHandOver::DigestMismatch;
    }
    return error == 0 ? EHandOver::Started : EHandOver::StartFailed;
}

// Copies the installer out of a complete package and checks it.
EHandOver CopyAndCheck(const tagUpgradeRun& run, const std::string& installer)
{
    // A failed copy is only logged, because CheckFile decides: an unreadable installer or one with
    // another digest ends the run in DigestMismatch.
    if (!CopyPayload(installer.c_str(), run.packagePath.c_str()))
        TANSY_LOG(LOG_ERROR, "the installer could not be copied out of %s", run.packagePath.c_str());
    if (CheckFile(run, installer) != 1)
        return EHandOver::DigestMismatch;
    return StartIfAllowed(run, installer);
}

} // namespace

const char* HandOverText(EHandOver status)
{
    switch (status) {
    case EHandOver::Started:
        return "installer started";
    case EHandOver::Verified:
        return "verified, not started";
    case EHandOver::NotReady:
        return "not ready";
    case EHandOver::NoOffer:
        return "no package offered";
    case EHandOver::TransferFailed:
        return "transfer failed";
    case EHandOver::FileError:
        return "package file not openable";
    case EHandOver::DigestMismatch:
        return "digest mismatch";
    case EHandOver::StartFailed:
        return "installer not started";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that checks enum switches can point out a new status without a text.
    return "";
}

bool IsPackageReady(const tagDownloadState& header, const std::string& storedDigest,
                    const std::string& storedVersion, const std::string& expectedDigest,
                    const std::string& expectedVersion)
{
    // A total of 0 means that the size is unknown, so 0 of 0 is not complete while 500 of 500 is.
    // Full counts suffice whatever digest is stored, so HandOverReady still sends such a package
    // through CopyAndCheck unless the digest matches.
    if (header.total != 0 && header.done == header.total)
        return true;
    return !storedDigest.empty() && DigestEquals(storedDigest, expectedDigest) &&
           (storedVersion.empty() || storedVersion == expectedVersion);
}

EHandOver DownloadThreadProc(tagUpgradeRun& run)
{
    CNetworkModule::SetProgressSwitch(true);
    tagVersionInfo info;
    EHandOver status = EHandOver::NoOffer;
    if (ReadVersionInfo(plat::Folders::Join(run.folder, VERSION_INFO_FILE), info) && !info.url.empty() &&
        run.module != nullptr) {
        run.version = info.version;
        run.packageUrl = info.url;
        run.expectedDigest = info.md5;
        // Name and version go to the module before the download: DownloadAndHandOver compares
        // GetVersion with the stored version, and progress reports carry both.
        run.module->SetFileName(PackageName(info.url));
        run.module->SetVersion(info.version);
        run.packagePath = PackagePath(run.folder, info.url);
        status = DownloadAndHandOver(run);
    }
    TANSY_LOG(LOG_INFO, "upgrade run ended: %s", HandOverText(status));
    if (run.onComplete)
        run.onComplete(status);
    return status;
}

EHandOver DownloadAndHandOver(tagUpgradeRun& run)
{
    if (run.module == nullptr)
        return EHandOver::TransferFailed;
    tagDownloadState header;
    std::string storedDigest;
    std::string storedVersion;
    const bool opened = ReadDownloadState(run.packagePath, header, storedDigest, storedVersion);
    const std::string version = run.module->GetVersion();
    // Stored "2.1" against an offered "2.2" counts as changed, and so does the same version with
    // another digest. After CheckFile the stored version is empty, so a differing digest alone
    // does not count for a versioned offer; the zeroed counts then lead to a download.
    const bool changed = (!storedVersion.empty() && version != storedVersion) ||
                         (version == storedVersion && !storedDigest.empty() &&
                          !DigestEquals(storedDigest, run.expectedDigest));
    bool verified = false;
    bool complete = false;
    if (changed) {
        if (!opened)
            return EHandOver::FileError;
        // Old bytes must not be resumed into the new package. Verified and complete stay false, so
        // the download below follows.
        std::remove(run.packagePath.c_str());
    } else {
        verified = !storedDigest.empty() && DigestEquals(storedDigest, run.expectedDigest);
        complete = header.total != 0 && header.done == header.total;
    }
    const std::string installer = InstallerPath(run.packagePath);
    if (verified)
        return StartIfAllowed(run, installer); // checked again on the descriptor it starts from
    if (!complete && CNetworkModule::Download(run.packageUrl.c_str(), run.packagePath.c_str(), run.module, true) == 0)
        return EHandOver::TransferFailed;
    // A complete package is only as good as its digest: copied and checked before anything starts.
    return CopyAndCheck(run, installer);
}

// Fills run like DownloadThreadProc, but neither touches run.module nor calls run.onComplete: the
// caller learns the result from the return value alone.
EHandOver HandOverReady(tagUpgradeRun& run)
{
    tagVersionInfo info;
    if (!ReadVersionInfo(plat::Folders::Join(run.folder, VERSION_INFO_FILE), info) || info.url.empty())
        return EHandOver::NoOffer;
    run.version = info.version;
    run.packageUrl = info.url;
    run.expectedDigest = info.md5;
    run.packagePath = PackagePath(run.folder, info.url);
    tagDownloadState header;
    std::string storedDigest;
    std::string storedVersion;
    if (!ReadDownloadState(run.packagePath, header, storedDigest, storedVersion) ||
        !IsPackageReady(header, storedDigest, storedVersion, run.expectedDigest, run.version))
        return EHandOver::NotReady;
    const std::string installer = InstallerPath(run.packagePath);
    // A matching stored digest means that an earlier run already copied and checked the installer,
    // so that copy is used again and StartInstaller hashes it once more.
    if (!storedDigest.empty() && DigestEquals(storedDigest, run.expectedDigest))
        return StartIfAllowed(run, installer);
    return CopyAndCheck(run, installer);
}

int CheckFile(const tagUpgradeRun& run, const std::string& installerPath)
{
    if (installerPath.empty())
        return -1;
    std::string digest;
    MD5FileToHex(digest, installerPath.c_str());
    if (!digest.empty()) {
        // Zeroed counts leave the digest as the only proof of readiness. A package at 500 of 500
        // with a wrong MD5 becomes 0 of 0 with that wrong digest, so IsPackageReady refuses it
        // next time.
        tagDownloadState header = ZeroState();
        SetStateText(header.digest, digest);
        const int fd = open(run.packagePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (pwrite(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
                TANSY_LOG(LOG_ERROR, "the verified digest could not be kept in %s", run.packagePath.c_str());
            close(fd);
        }
    }
    // An empty digest means that the installer could not be hashed; the header was then left
    // untouched. A header that could not be written does not change the verdict.
    if (!digest.empty() && DigestEquals(digest, run.expectedDigest))
        return 1;
    TANSY_LOG(LOG_ERROR, "MD5 check fail when download finish!");
    return -1;
}

int StartInstaller(const std::string& installerPath, const std::string& expectedDigest)
{
    // Not close-on-exec: an installer that is a script is read by its interpreter through this
    // descriptor.
    const int fd = open(installerPath.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    struct stat info{};
    std::string digest;
    // The order matters: the mode is set last, so only a copy that passed the other checks is made
    // executable here.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        MD5DescriptorToHex(digest, fd) != 0 || !DigestEquals(digest, expectedDigest) || fchmod(fd, 0700) != 0) {
        close(fd);
        TANSY_LOG(LOG_ERROR, "the installer %s is not the offered one: not started", installerPath.c_str());
        return EPERM;
    }
    // Tells the parent whether the exec worked. Both ends are close-on-exec, so a successful exec
    // gives the parent end of file, while a failed one makes the grandchild write its errno.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(fd);
        return errno;
    }
    const std::string name = installerPath.substr(installerPath.rfind('/') + 1);
    char* const argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>("/ISUPLOAD"), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        // A session of its own, then a grandchild that the upgrader does not wait for.
        setsid();
        // The middle process exits at once, so the parent's waitpid returns soon and the installer
        // is no child of the upgrader that would have to be reaped.
        const pid_t installer = fork();
        if (installer != 0)
            _exit(installer < 0 ? 1 : 0);
        fexecve(fd, argv, environ);
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    // The parent's write end has to go first, or the read below would never see end of file while
    // the installer runs.
    close(report[1]);
    int error = child < 0 ? errno : 0;
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A middle process that failed to fork, or died, leaves no installer behind, which is
        // reported as ECHILD.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            error = ECHILD;
        else if (read(report[0], &error, sizeof error) != static_cast<ssize_t>(sizeof error))
            error = 0; // the pipe closed with the exec: the installer runs
    }
    close(report[0]);
    close(fd);
    if (error != 0)
        TANSY_LOG(LOG_ERROR, "the installer %s could not be started: %d", installerPath.c_str(), error);
    else
        TANSY_LOG(LOG_INFO, "the installer %s was started", installerPath.c_str());
    return error;
}
