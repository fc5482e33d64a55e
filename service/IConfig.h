// CIConfig: the service library's settings, read from "sdkconfig.ini" into one process-wide record,
// and the merge of settings a server pushes into INI files.
//
// Every class that needs a server address, a channel code, a buffer size or a switch reads the record
// through GetConfigParam(). The record is refilled at every sign-in while other threads read it, so
// readers get an immutable snapshot: `CIConfig::GetConfigParam()->AasServer` reads one consistent
// record, and a caller that reads several fields keeps the pointer for as long as it needs them. A
// refill builds a new record and swaps it in; nothing ever changes a record a reader holds.
#pragma once

#include <memory>
#include <string>

// One field per key of sdkconfig.ini (section "SDK", MarketUrl in section "Market"), in file order.
struct tagConfigParam
{
    int N5ByPassChirrup = 0;
    std::string Version;
    std::string ChirrupServerDomain;
    std::string ChirrupServerIp;
    std::string ChirrupServerPort;
    std::string ChirrupVerifyServer;
    std::string AppDomains; // every "," of the file's value stored as "%3b"
    std::string ThirdLoginHttp;
    std::string ThirdLoginHttps;
    std::string AasServer;
    std::string OseServer;
    std::string OseHttpsServer;
    std::string Cpid;
    std::string AppointCode; // shared with the server; shipped in sdkconfig.ini, not compiled in
    std::string ClientType;
    std::string AasVerifyDomain;
    int IsNeedLogOutputToConsole = 0;
    int IsNeedLogOutputToFile = 0;
    int IsLoginChirrupMode = 0;
    int LogLevel = 0;
    int IsCompressHttp = 0;
    std::string WendleLoginUrl;
    std::string WendleVerifyUrl;
    std::string IWendleDomains;
    std::string IWendleUrl;
    std::string BlackListUrl;
    std::string PCRegisterUrl;
    std::string MobileCreateUrl;
    std::string MoblieCreateApp_key; // shipped in sdkconfig.ini, not compiled in
    std::string Channel;
    std::string LumenfoldChannel;
    std::string ChannelSafeBox;
    int PerWriteFileBuff = 0;        // kilobytes
    int PerInternetReadFileBuff = 0; // kilobytes
    std::string NimbraLoginUrl;
    std::string NimbraLoginService;
    std::string NimbraLoginAppid;
    std::string PellowOPAPIUrl;
    // The open platform's application pair and the open-interface session's secret and address
    // (shipped in sdkconfig.ini, not compiled in).
    std::string PellowOPApp_key;
    std::string PellowOPApp_secret;
    std::string MoblieSessionApp_secret;
    std::string MoblieSessionUrl;
    std::string NetTrackUrl;
    std::string NetTrackTimer;
    std::string NetTrackReturn;
    // Extra certificate authorities (a PEM file) that HTTPS trusts beside the system's, e.g. a test CA.
    std::string CaBundle;
    // The client address the password sign-in reports ("requestip"); a fixed private IPv4 by default.
    std::string LoginRequestIp;
    std::string MarketUrl;
    int IsLogEncode = 0;
};

class CIConfig
{
public:
    // The current record; the first call fills it from the file (concurrent first callers wait for
    // that one fill). Never null.
    static std::shared_ptr<const tagConfigParam> GetConfigParam();
    // Replaces the record: with a copy of *param, or, for null, with a fresh read of the file.
    static void InitConfigParam(const tagConfigParam* param);
    // The login type (0 through the messenger, else through the authentication server), written by
    // the SDK facade at start-up and at every sign-in.
    static void SetLoginChirrupMode(int mode);

    // The folder of sdkconfig.ini; before it is set, the folder of the host program.
    static void SetConfigDir(std::string dir);
    // The host program's folder, with a trailing "/".
    static std::string GetConfigDir();
    // "ServerConfigVersion" of section "ServerConfigMatchConfig"; empty when absent.
    static std::string GetConfigOfServerVer();

    // Merges a server's settings document (root > serverinfo > <name>value</name>, root > srvInfoVer)
    // into the INI files that section "ServerConfigMatchConfig" maps each name to. 1 when every setting
    // and the version were written, 0 otherwise. The record itself changes at the next fill.
    static int UpLoadConfigFromServer(std::string xml);
    // Writes one value into file (in the host program's folder), or into sdkconfig.ini when file is
    // empty; 1 when written, 0 otherwise.
    static int UpLoadConfig(std::string section, std::string key, std::string value, std::string file);

private:
    friend struct CIConfigProbe; // tests reach the merge's steps

    static std::string GetConfigFileName();
    static void FillConfigParam(tagConfigParam& param);
    static void StringReplace(std::string& s, std::string from, std::string to);
    static int UpLoadPairConfig(std::string name, std::string value);
    static int FindPair2Item(std::string& file, std::string& section, std::string& key, std::string name);
    static std::string SplitURLString(std::string value);
    static std::string CheckHeadString(std::string address);
};
