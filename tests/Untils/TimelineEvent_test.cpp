// The timeline event's request: at most eight objects listed while objectNum counts them all, the
// object text field by field, the kind of a name by its suffix, and the user id put before each
// catalog id of the space path.
#include "Public/inc/Untils/TimelineEvent.h"
#include "Public/inc/Untils/Untils.h"

#include "inc/server/src/IEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kUser = "u1";
// The three ids are 20 characters long. The path test sets them against "short" with 5 characters
// and kId2 + "x" with 21.
const std::string kId1 = "00019700101000000001";
const std::string kId2 = "12345678901234567890";
const std::string kId3 = "abcdefghijabcdefghij";

// Counts matches that do not overlap. The part must not be empty, or the search would never move
// on.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

TEST(TimelineEvent, TenObjectsListTheFirstEightAndCountTen)
{
    std::vector<TimelineEvent::tagObject> objects;
    for (int i = 0; i < 10; ++i)
        objects.push_back({"f" + std::to_string(i) + ".txt", TimelineEvent::kFile, "id" + std::to_string(i), 5, -1});
    tagNewEventReq req;
    TimelineEvent::Build("13800000000", "9", kUser, kId1 + "/" + kId2, objects, "{}", req);
    EXPECT_EQ(CountOf(req.subObjects, "<obj>"), 8u);
    EXPECT_EQ(CountOf(req.subObjects, "</obj>"), 8u);
    // Finding this at position 0 shows both that the list starts with f0 and that f1 follows its
    // closing tag directly.
    EXPECT_EQ(req.subObjects.find("<obj>f0.txt|1|id0||5|0</obj><obj>f1.txt|"), 0u) << "nothing between objects";
    const std::string last = "<obj>f7.txt|1|id7||5|0</obj>";
    // Guards the subtraction below, which would wrap around for a shorter text.
    ASSERT_GE(req.subObjects.size(), last.size());
    EXPECT_EQ(req.subObjects.substr(req.subObjects.size() - last.size()), last);
    EXPECT_EQ(req.subObjects.find("f8.txt"), std::string::npos);
    EXPECT_EQ(req.objectNum, "10");
    EXPECT_EQ(req.account, "13800000000");
    EXPECT_EQ(req.eventType, "9");
    EXPECT_EQ(req.space, kUser + kId1 + "/" + kUser + kId2);
    EXPECT_EQ(req.extInfo, "{}");

    // Reuses the filled request, so the empty results show that Build replaces earlier values
    // instead of adding to them.
    TimelineEvent::Build("", "23", kUser, "", {}, "", req);
    EXPECT_EQ(req.subObjects, "");
    EXPECT_EQ(req.objectNum, "0");
    EXPECT_EQ(req.space, "");
}

TEST(TimelineEvent, AnObjectIsSixFieldsWithAnEmptyFourth)
{
    // Built from local time and expected back as the same digits, so the result does not depend on
    // the machine's time zone. Month 11 is December, written as 12, and tm_isdst of -1 lets mktime
    // work out daylight saving.
    struct tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 16;
    local.tm_hour = 20;
    local.tm_min = 5;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    const time_t at = mktime(&local);
    EXPECT_EQ(TimelineEvent::ObjectText({"新建文件夹", TimelineEvent::kFolder, kId2, 0, at}),
              "<obj>新建文件夹|2|" + kId2 + "||0|20261216200509</obj>");
    EXPECT_EQ(TimelineEvent::ObjectText({"a.mp3", TimelineEvent::kFile, "c1", 2, -1}), "<obj>a.mp3|1|c1||2|0</obj>")
        << "a time before 1970 is written as 0";
}

TEST(TimelineEvent, TheKindOfANameIsThatOfItsLastSuffix)
{
    // "notes.tar.txt" counts as txt. A name ending in a dot gives 6, while no dot at all gives 0,
    // as does an unlisted suffix. "photo.JPG" gives 0 where "photo.jpg" gives 1, so case matters.
    struct
    {
        const char* name;
        int type;
    } const cases[] = {{"photo.jpg", 1}, {"song.mp3", 2}, {"film.mkv", 3}, {"notes.tar.txt", 5}, {"book.xlsx", 7},
                       {"slides.ppt", 8}, {"trailing.", 6}, {"Makefile", 0}, {"photo.JPG", 0}, {"a.zip", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TimelineEvent::FileType(c.name), c.type) << c.name;
}

TEST(TimelineEvent, TheUserIdGoesBeforeEachCatalogIdOfThePath)
{
    // Slashes at either end are kept and add no user id. In the mixed path only kId1 gets the
    // prefix: "short" and the 21-character part pass through unchanged.
    struct
    {
        std::string path;
        std::string space;
    } const cases[] = {
        {kId1 + "/" + kId2 + "/" + kId3, kUser + kId1 + "/" + kUser + kId2 + "/" + kUser + kId3},
        {kId1, kUser + kId1},
        {"/" + kId1 + "/" + kId2, "/" + kUser + kId1 + "/" + kUser + kId2},
        {kId1 + "/", kUser + kId1 + "/"},
        {kId1 + "/short/" + kId2 + "x", kUser + kId1 + "/short/" + kId2 + "x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Untils::InsertUserIdIntoPath(kUser, c.path), c.space) << c.path;
}
