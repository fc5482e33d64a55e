// An upgrade run of the upgrader: decide from the package file's header whether the package must be
// fetched (again), fetch it with resume, copy the installer out, check its MD5 against versioninfo.xml,
// ask DowldStat.ini whether it may start now, and start it with "/ISUPLOAD".
//
// Nothing downloaded runs unchecked: the installer copy is opened once, given mode 0700, its MD5 is
// computed on that descriptor and compared with the offered one, and that same descriptor is executed.
// Every run ends with a status given to the completion callback, so the upgrader never waits for good.
#pragma once

#include "upgrade/DownloadState.h"

#include <functional>
#include <string>

class CNetworkModule;

enum class EHandOver
{
    Started,        // the verified installer runs
    Verified,       // verified, but DowldStat.ini allows no start now; the copy stays for a later run
    NotReady,       // (start-up only) the package is not ready: a download run is needed
    NoOffer,        // versioninfo.xml names no package
    TransferFailed, // the package could not be fetched
    FileError,      // the package file could not be opened while it had changed
    DigestMismatch, // the installer's MD5 is not the offered one: nothing started
    StartFailed,    // verified, but the installer could not be started
};

const char* HandOverText(EHandOver status);

// The application's values of a run.
struct tagUpgradeRun
{
    std::string folder; // the upgrade work folder
    std::string version;
    std::string expectedDigest;
    std::string packageUrl;
    std::string packagePath;
    CNetworkModule* module = nullptr;
    // Called once at the end of DownloadThreadProc, whatever happened (the upgrader closes its window
    // and wakes its main thread).
    std::function<void(EHandOver)> onComplete;
};

// A package is ready when its header has a total other than 0 and done equal to total, or when the
// stored digest is the expected one and the stored version is empty or the expected one.
bool IsPackageReady(const tagDownloadState& header, const std::string& storedDigest,
                    const std::string& storedVersion, const std::string& expectedDigest,
                    const std::string& expectedVersion);

// Loads versioninfo.xml of run.folder into run (version, url, md5, package path), names the package
// to the module, runs DownloadAndHandOver and reports its status to run.onComplete.
EHandOver DownloadThreadProc(tagUpgradeRun& run);
EHandOver DownloadAndHandOver(tagUpgradeRun& run);
// The start-up's way: a package that is ready already is verified and handed over without a
// download, under the same DowldStat.ini gate; NotReady when a download run is needed.
EHandOver HandOverReady(tagUpgradeRun& run);

// 1 when the installer copy's MD5 is the expected one, else -1. A digest that could be computed is
// written into the package file's header (all else zero), so the next run finds the package verified.
int CheckFile(const tagUpgradeRun& run, const std::string& installerPath);

// Starts the installer copy detached with the single argument "/ISUPLOAD", after checking its MD5 on
// the descriptor that is executed. 0, or an errno (EPERM: the digest is not the expected one).
int StartInstaller(const std::string& installerPath, const std::string& expectedDigest);
