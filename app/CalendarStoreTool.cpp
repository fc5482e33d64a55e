// nimbra-calendar: edits the local calendar store (CCalendarFileStore) from the command line, the way a
// calendar program edits its calendar, and names the store the program syncs. Every change goes through
// the store's own writer (lock, whole-file replace), so it is safe while the program runs a sync.
//
//   nimbra-calendar create FILE          an empty store
//   nimbra-calendar configure FILE       the store the program syncs (the registry value)
//   nimbra-calendar where                the configured store's path
//   nimbra-calendar [--store FILE] list
//   nimbra-calendar [--store FILE] add --summary TEXT --start TIME [--end TIME] [--description TEXT]
//                                      [--location TEXT] [--reminder MINUTES]
//   nimbra-calendar [--store FILE] modify ENTRYID [the options of add]
//   nimbra-calendar [--store FILE] delete ENTRYID
//
// TIME is local: "YYYY-MM-DD HH:MM" (or with "T"), or "YYYY-MM-DD" for an all-day item, whose end date
// is the last day it covers. Without --store the configured store is used. Exit codes: 0 done, 1 the
// store refused or failed, 2 a usage error.
#include "app/CalEventMapping.h"
#include "app/CalendarFileStore.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage()
{
    std::fputs("usage: nimbra-calendar create FILE | configure FILE | where\n"
               "       nimbra-calendar [--store FILE] list | delete ENTRYID\n"
               "       nimbra-calendar [--store FILE] add|modify [ENTRYID] --summary TEXT --start TIME [--end TIME]\n"
               "                       [--description TEXT] [--location TEXT] [--reminder MINUTES]\n"
               "TIME: local \"YYYY-MM-DD HH:MM\", or \"YYYY-MM-DD\" for an all-day item\n",
               stderr);
    return kUsage;
}

struct CTime
{
    std::time_t instant = 0;
    bool date = false;
};

// A local time or date; nothing when the text is neither.
std::optional<CTime> ParseTime(const std::string& text)
{
    std::tm local{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &local.tm_year, &local.tm_mon, &local.tm_mday, &consumed) != 3)
        return std::nullopt;
    CTime out;
    if (static_cast<size_t>(consumed) == text.size()) {
        out.date = true;
    } else {
        int rest = 0;
        const char* tail = text.c_str() + consumed;
        if ((*tail != ' ' && *tail != 'T') ||
            std::sscanf(tail + 1, "%2d:%2d%n", &local.tm_hour, &local.tm_min, &rest) != 2 ||
            static_cast<size_t>(consumed + 1 + rest) != text.size())
            return std::nullopt;
    }
    if (local.tm_mon < 1 || local.tm_mon > 12 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
        local.tm_min > 59)
        return std::nullopt;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    out.instant = std::mktime(&local);
    if (out.instant == static_cast<std::time_t>(-1))
        return std::nullopt;
    return out;
}

// The local midnight after the day of instant.
std::time_t DayAfter(std::time_t instant)
{
    std::tm local{};
    localtime_r(&instant, &local);
    local.tm_mday += 1;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::string LocalText(std::time_t instant, bool date)
{
    std::tm local{};
    char text[32] = "?";
    if (localtime_r(&instant, &local))
        std::strftime(text, sizeof text, date ? "%Y-%m-%d" : "%Y-%m-%d %H:%M", &local);
    return text;
}

// The options after the command's operands: "--name value" pairs.
bool ReadOptions(const std::vector<std::string>& args, size_t from, std::map<std::string, std::string>& options)
{
    static const char* const known[] = {"--summary", "--start", "--end", "--description", "--location",
                                        "--reminder"};
    for (size_t i = from; i < args.size(); i += 2) {
        bool ok = false;
        for (const char* name : known)
            ok = ok || args[i] == name;
        if (!ok || i + 1 >= args.size()) {
            std::fprintf(stderr, "nimbra-calendar: unknown or incomplete option %s\n", args[i].c_str());
            return false;
        }
        options[args[i]] = args[i + 1];
    }
    return true;
}

// Applies the options to event; false (with a message) for a bad time or reminder.
bool Apply(const std::map<std::string, std::string>& options, ServerCalEvent& event)
{
    if (auto it = options.find("--summary"); it != options.end())
        event.strSummary = it->second;
    if (auto it = options.find("--description"); it != options.end())
        event.strDescription = it->second;
    if (auto it = options.find("--location"); it != options.end())
        event.strLocation = it->second;
    if (auto it = options.find("--reminder"); it != options.end()) {
        char* end = nullptr;
        const long minutes = std::strtol(it->second.c_str(), &end, 10);
        if (it->second.empty() || *end != '\0' || minutes < -1 || minutes > 525600) {
            std::fputs("nimbra-calendar: --reminder wants minutes (-1: none)\n", stderr);
            return false;
        }
        event.bReminderSet = minutes >= 0;
        event.nReminderMinutes = minutes >= 0 ? static_cast<int>(minutes) : 0;
    }
    const auto start = options.count("--start") ? ParseTime(options.at("--start")) : std::nullopt;
    const auto end = options.count("--end") ? ParseTime(options.at("--end")) : std::nullopt;
    if ((options.count("--start") && !start) || (options.count("--end") && !end)) {
        std::fputs("nimbra-calendar: a time is \"YYYY-MM-DD HH:MM\" or \"YYYY-MM-DD\"\n", stderr);
        return false;
    }
    if (start) {
        event.tStart = start->instant;
        event.bAllDay = start->date;
        if (!end)
            event.tEnd = start->date ? DayAfter(start->instant) : start->instant + 3600;
    }
    if (end)
        event.tEnd = end->date ? DayAfter(end->instant) : end->instant;
    if (event.tEnd < event.tStart) {
        std::fputs("nimbra-calendar: the end lies before the start\n", stderr);
        return false;
    }
    return true;
}

ServerCalEvent EventOf(const OutlookCalItem& item)
{
    ServerCalEvent event;
    event.UID = item.EntryID;
    event.tStart = item.tStart;
    event.tEnd = item.tEnd;
    event.bAllDay = item.bAllDay;
    event.strSummary = item.strSubject;
    event.strDescription = item.strBody;
    event.strLocation = item.strLocation;
    event.bReminderSet = item.bReminderSet;
    event.nReminderMinutes = item.nReminderMinutes;
    return event;
}

int List(CCalendarFileStore& store)
{
    std::map<std::string, OutlookCalItem> items;
    if (const int error = store.ReadAll(items); error != 0) {
        std::fprintf(stderr, "nimbra-calendar: %s cannot be read: %s\n", store.Path().c_str(), std::strerror(error));
        return kFailed;
    }
    for (const auto& [id, item] : items) {
        const std::time_t lastDay = item.bAllDay ? item.tEnd - 1 : item.tEnd;
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", id.c_str(), LocalText(item.tStart, item.bAllDay).c_str(),
                    LocalText(lastDay, item.bAllDay).c_str(), item.bAllDay ? "all-day" : "timed",
                    item.bReminderSet ? ("reminder " + std::to_string(item.nReminderMinutes)).c_str() : "-",
                    item.strSubject.c_str());
    }
    return 0;
}

int Change(CCalendarFileStore& store, const std::string& command, const std::vector<std::string>& args)
{
    const bool add = command == "add";
    const size_t optionsFrom = add ? 1 : 2;
    if (!add && args.size() < 2)
        return Usage();
    std::map<std::string, std::string> options;
    if (!ReadOptions(args, optionsFrom, options))
        return kUsage;
    ServerCalEvent event;
    if (add) {
        if (!options.count("--summary") || !options.count("--start"))
            return Usage();
    } else {
        OutlookCalItem item;
        if (!store.Find(args[1], item)) {
            std::fprintf(stderr, "nimbra-calendar: no item %s in %s\n", args[1].c_str(), store.Path().c_str());
            return kFailed;
        }
        event = EventOf(item);
    }
    if (!Apply(options, event))
        return kUsage;
    if (!(add ? store.Add(event) : store.Modify(event))) {
        std::fprintf(stderr, "nimbra-calendar: %s failed on %s\n", command.c_str(), store.Path().c_str());
        return kFailed;
    }
    std::printf("%s\n", event.UID.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string path;
    if (args.size() >= 2 && args[0] == "--store") {
        path = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        return Usage();
    const std::string& command = args[0];
    if (command == "create" || command == "configure") {
        if (args.size() != 2)
            return Usage();
        if (command == "create") {
            const int error = CCalendarFileStore::Create(args[1]);
            if (error != 0)
                std::fprintf(stderr, "nimbra-calendar: %s: %s\n", args[1].c_str(), std::strerror(error));
            return error == 0 ? 0 : kFailed;
        }
        if (CCalendarFileStore(args[1]).Version().empty()) {
            std::fprintf(stderr, "nimbra-calendar: %s is not a calendar store\n", args[1].c_str());
            return kFailed;
        }
        return CCalendarFileStore::Configure(args[1]) == 0 ? 0 : kFailed;
    }
    if (path.empty() && !CCalendarFileStore::ConfiguredPath(path)) {
        std::fputs("nimbra-calendar: no store configured (nimbra-calendar configure FILE, or --store FILE)\n", stderr);
        return kFailed;
    }
    if (command == "where") {
        std::printf("%s\n", path.c_str());
        return 0;
    }
    CCalendarFileStore store(path);
    if (command == "list")
        return List(store);
    if (command == "add" || command == "modify")
        return Change(store, command, args);
    if (command == "delete") {
        if (args.size() != 2)
            return Usage();
        return store.Delete(args[1]) ? 0 : kFailed;
    }
    return Usage();
}
