// The fixture of the calendar sync's tests against the local cloud: the SDK signed in to a local cloud
// whose sync answers list at most SyncLimit() changes (more end in a 507 response), a calendar database
// of the test's own, and a remote reader whose SDK calls are counted: every sync query's token and
// every multiget's size, as the cloud received them.
#pragma once

#include "sdk/SdkCloud.h"
#include "support/TempDir.h"

#include "app/CalEventMapping.h"
#include "app/CalRemoteReader.h"
#include "Public/inc/Database/CalDB.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace apptest {

class CalendarCloudTest : public sdktest::SdkCloudTest
{
protected:
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        testsupport::WriteFile(m_dir.File("cloud.json"),
                               "{\"caldav_sync_limit\": " + std::to_string(SyncLimit()) + "}");
        return {.extraArgs = {"--config", m_dir.File("cloud.json")}};
    }
    virtual int SyncLimit() const { return 500; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        ASSERT_TRUE(m_db.InitDatabase(m_dir.File("cal.db")));
        m_reader = std::make_unique<CCalRemoteReader>(
            [this] { return &m_db; },
            [this](const tagIncrementalSyncRequestPara& para, tagIncrementalSyncRequestRet& ret, void* callback,
                   void* user) {
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_syncTokens.push_back(para.strSyncToken);
                }
                return IncrementalSyncRequest(para, ret, callback, user);
            },
            [this](const tagMultigetQueryPara& para, tagMultigetQueryRet& ret) {
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_batches.push_back(para.vecUid.size());
                }
                return MultigetQuery(para, ret, nullptr, nullptr);
            });
    }

    // An event made on the server the way the sync uploads a store item; its UID.
    std::string PutEvent(const OutlookCalItem& item)
    {
        std::string uid;
        EXPECT_TRUE(CCalEventMapping::CreateItemUID(uid));
        tagCreateNewCalendarEventPara para;
        CCalEventMapping::FillEventFields(item, uid, "*", para);
        EXPECT_EQ(CreateNewCalendarEvent(para, nullptr, nullptr), 0) << uid;
        return uid;
    }

    static OutlookCalItem Item(const std::string& subject, std::time_t start, std::time_t end)
    {
        OutlookCalItem item;
        item.strSubject = subject;
        item.strBody = "body";
        item.strLocation = "room";
        item.tStart = start;
        item.tEnd = end;
        item.strStart = item.strStamp = CCalEventMapping::FormatUtc(start);
        item.strEnd = CCalEventMapping::FormatUtc(end);
        item.strCreated = item.strLastModified = "20240101T000000Z";
        return item;
    }

    // The server's change query through the reader, waited for; its success.
    bool Query()
    {
        if (!m_reader->GetNimbraCalendar())
            return false;
        return m_reader->WaitRemote();
    }

    // The token the next run starts from, as the sync task stores it after a good run.
    void StoreToken(const std::string& token)
    {
        tagNameValueRow row{"CalSynToken", token};
        if (!m_db.UpdateConfigTable(row) || !m_db.SelectConfigTable(row))
            ASSERT_TRUE(m_db.InsertConfigTable({"CalSynToken", token}));
    }

    std::vector<tagCalRemoteRow> Rows()
    {
        std::vector<tagCalRemoteRow> rows;
        EXPECT_TRUE(m_db.SelectCalRemoteTable(rows));
        return rows;
    }

    std::vector<std::string> SyncTokens()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_syncTokens;
    }

    std::vector<size_t> Batches()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_batches;
    }

    testsupport::TempDir m_dir;
    CCalDB m_db;
    std::unique_ptr<CCalRemoteReader> m_reader;
    std::mutex m_lock;
    std::vector<std::string> m_syncTokens;
    std::vector<size_t> m_batches;
};

} // namespace apptest
