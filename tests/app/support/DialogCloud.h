// The fixture of the dialogs that talk to the cloud: a local cloud with the demo account, the SDK
// signed in to it as the program is (SdkCloudTest), the program's skin and error texts, the account as
// the signed-in user, and on request the sync engine with the account's databases. Boxes the dialogs
// show are answered with ModalAnswer; BoxTexts keeps what they said.
#pragma once

#include "Public/inc/Untils/ErrorCodeText.h"
#include "SkinTest.h"
#include "sdk/SdkCloud.h"
#include "skin/DUIIconText.h"
#include "skin/SkinObjRes.h"
#include "support/QtApp.h"

#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include <QApplication>
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace apptest {

class DialogCloudTest : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        QtApp();
        ASSERT_TRUE(OpenTestSkin());
        InitErrorCodeText();
        const std::wstring account(Account().begin(), Account().end());
        g_CurUser.strMobileNum = account;
        g_CurUser.strLoginName = account;
    }

    void TearDown() override
    {
        m_answers.clear();
        if (m_bEngine) {
            TANSYI_StopSync();
            TANSYI_DestroyUserEnv();
            TANSYI_Destroy();
        }
        FreeSkin();
        SdkCloudTest::TearDown();
    }

    // The engine with the account's databases, reporting to the program's notification handler.
    void StartEngine()
    {
        ASSERT_EQ(TANSYI_Initialize(&CTansyApp::OnTansyiNotify), 0);
        m_bEngine = true;
        ASSERT_EQ(TANSYI_InitUserEnv(std::u16string(Account().begin(), Account().end()).c_str()), 0);
    }

    // Answers the next box with OK and keeps its text.
    void AnswerNextBox()
    {
        m_answers.push_back(std::make_unique<ModalAnswer>("OKBtn", [this](QDialog& box) {
            const auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn");
            m_boxTexts.push_back(content ? content->text().toStdString() : "<no text>");
        }));
    }

    std::vector<std::string> m_boxTexts;
    std::vector<std::unique_ptr<ModalAnswer>> m_answers;
    bool m_bEngine = false;
};

} // namespace apptest
