// The marketing server's data in the local cloud: push messages (for every account, with the clicks
// each account reported), free-space missions (with the times each account finished them and each
// account's invite code), and adverts by position with their images (the image bytes in the blob
// store, under the name the image address ends in). Schema part "market". Tests fill it through the
// control routes (IMarketControl.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CDatabase;

// Results of the marketing server besides 0 and SQLite's codes.
inline constexpr int kResultMarketNoMessage = 1001;   // no such push message
inline constexpr int kResultMarketNoMission = 1002;   // no such mission
inline constexpr int kResultMarketMissionDone = 1003; // finished as often as it may be

struct CPushMsgRow
{
    std::string pushMsgId;
    std::string title;
    std::string content;
    std::string url;
    std::string terminal;
    std::string endTime;
};

struct CMissionRow
{
    std::string missionId;
    std::string missionName;
    std::string describe;
    std::string terminal;
    std::string freeSpace;
    std::string activeTime;
    int64_t maxTimes = 0;
    int64_t finishTimes = 0; // of the account asked for
};

struct CAdvertRow
{
    std::string advertPos;
    std::string title;
    std::string imgUrl;
    std::string imgDigest;
    std::string linkUrl;
    std::string tips;
    std::string content;
    std::string activeTime;
    std::string endTime;
    int64_t sort = 0;
};

class CMarketStore
{
public:
    explicit CMarketStore(CDatabase& db) : m_db(db) {}

    int Open();

    // Adds or replaces by id; 0 or SQLite's code.
    int PutPushMsg(const CPushMsgRow& row);
    int PushMsgs(std::vector<CPushMsgRow>& rows);
    // 0 or kResultMarketNoMessage.
    int Click(int64_t accountId, const std::string& pushMsgId);

    // Adds or replaces the mission; finishTimes is set for the account when accountId is not 0.
    int PutMission(const CMissionRow& row, int64_t accountId);
    int Missions(int64_t accountId, std::vector<CMissionRow>& rows);
    // Adds count finishes: 0 with the new total, kResultMarketNoMission, kResultMarketMissionDone
    // (nothing added; finished holds the old total).
    int Finish(int64_t accountId, const std::string& missionId, int64_t count, int64_t& finished);
    // The account's invite code, made on first use.
    std::string InviteCode(int64_t accountId);

    int PutAdvert(const CAdvertRow& row);
    // The position's adverts by sort, then by insertion.
    int Adverts(const std::string& advertPos, std::vector<CAdvertRow>& rows);
    int PutImage(const std::string& name, const std::string& md5);
    std::optional<std::string> ImageMd5(const std::string& name);

    // What accounts reported: clicks by message id, finishes by mission id.
    std::map<std::string, int64_t> Clicks(int64_t accountId);
    std::map<std::string, int64_t> Finishes(int64_t accountId);

private:
    CDatabase& m_db;
};

} // namespace localcloud
