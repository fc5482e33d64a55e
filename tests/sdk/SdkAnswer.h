// One result function per record type for the SDK's asynchronous exports, as callers write them: each
// record type gets a function of its own (a function serves one request kind), which hands the test the
// result, a copy of the record and the thread it ran on.
//
//   ASSERT_EQ(GetShareList(req, ret, CAnswer<tagGetShareListRsp>::Callback(), &user), 0);
//   const auto answer = CAnswer<tagGetShareListRsp>::Take();   // result 0, from another thread
#pragma once

#include "support/Delivery.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace sdktest {

template <class Record> class CAnswer
{
public:
    static void* Callback() { return reinterpret_cast<void*>(&On); }

    // The record of the next answer; a failure unless it came with result 0 from another thread.
    static std::optional<Record> Take()
    {
        std::optional<tagDelivered> answer = s_delivery.Take();
        if (!answer) {
            ADD_FAILURE() << "no answer";
            return std::nullopt;
        }
        EXPECT_EQ(answer->result, 0);
        EXPECT_NE(answer->thread, std::this_thread::get_id());
        return answer->record;
    }
    static int Count() { return s_delivery.Count(); }

private:
    struct tagDelivered
    {
        int result;
        Record record;
        std::thread::id thread;
    };

    static void On(int result, const Record& record)
    {
        s_delivery.Put({result, record, std::this_thread::get_id()});
    }

    static inline servertest::CDelivery<tagDelivered> s_delivery;
};

} // namespace sdktest
