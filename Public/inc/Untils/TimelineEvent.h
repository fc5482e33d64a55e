// The timeline events the client reports after work the user sees (files uploaded or downloaded by the
// sync windows and the virtual drive, a folder made, calendar entries synced): one builder of the SDK's
// NewEvent request, so that every sender writes the same objects.
//
// An event lists at most kMaxObjects objects, each "<obj>name|kind|id||type|time</obj>" with nothing
// between them; objectNum counts all the objects the event stands for, listed or not. Its space is the
// cloud path of the folder concerned with the user id before each catalog id (Untils::InsertUserIdIntoPath).
// No Qt; any thread.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

struct tagNewEventReq;

namespace TimelineEvent {

inline constexpr size_t kMaxObjects = 8;

// The kinds an object names.
inline constexpr int kFile = 1;
inline constexpr int kFolder = 2;

struct tagObject
{
    std::string name;
    int kind = kFile;
    std::string id;
    int type = 0;    // FileType of the name, or 0
    time_t time = 0; // written as local "%04d%02d%02d%02d%02d%02d", "0" when it cannot be
};

// Untils::GetFileTypeByExt of the name's part from its last "." on; 0 for a name without a dot.
int FileType(const std::string& name);
// "<obj>name|kind|id||type|time</obj>".
std::string ObjectText(const tagObject& object);

// The request: account and eventType as given, space the cloud path with the user id put before each
// catalog id, subObjects the first kMaxObjects objects, objectNum the number of all objects in decimal,
// extInfo as given.
void Build(const std::string& account, const std::string& eventType, const std::string& userId,
           const std::string& cloudPath, const std::vector<tagObject>& objects, const std::string& extInfo,
           tagNewEventReq& req);

} // namespace TimelineEvent
