// What the cloud-side operation tasks read from the server: result codes in their short and long forms.
#include "engine/Task/ServerTaskShared.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ServerTaskShared, ResultCodesInTheirShortAndLongForms)
{
    const struct
    {
        int code;
        int shortCode;
        bool same;
    } cases[] = {
        {9457, 9457, true},
        {204009457, 9457, true},
        {204009438, 9438, true},
        {204029400, 9438, false},
        {209009457, 9457, false}, // another family keeps its code
        {200000408, 200000408, true},
        {200000408, 408, false},
        {0, 0, true},
        {-1, -1, true},
        {9102, 9438, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(servertask::IsCode(c.code, c.shortCode), c.same) << c.code << " as " << c.shortCode;
    EXPECT_EQ(servertask::ShortCode(204009465), 9465);
    EXPECT_EQ(servertask::ShortCode(200000400), 200000400);
}

} // namespace
