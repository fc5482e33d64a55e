// XMainFrame as a page drives it: hwnd names a window of the host's window table, every operation
// reaches the host as its message (this test executable is the host: it exports TansyHostWindowSend
// and records what arrives), and sendNotify calls the page's onNotify and answers its number.
#include "MosselFixture.h"

#include "automation/HostWindow.h"
#include "platform/com/BStr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>
#include <vector>

namespace {

using Message = std::tuple<int32_t, uint32_t, uintptr_t, intptr_t>;
std::vector<Message> g_received;

} // namespace

// The host's side: windows 5 and 6 exist; a message to any other id is not delivered.
extern "C" __attribute__((visibility("default"))) long TansyHostWindowSend(int32_t window, uint32_t message,
                                                                          uintptr_t wParam, intptr_t lParam)
{
    if (window == 5 || window == 6)
        g_received.emplace_back(window, message, wParam, lParam);
    return 0;
}

namespace {

using mosseltest::RegisteredMossel;

// A page's function as a callback object: answers what it is given to answer and records its arguments.
class PageFunction final : public IDispatch
{
public:
    explicit PageFunction(VARIANT answer) : m_answer(answer) {}
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = riid == IID_IUnknown || riid == IID_IDispatch ? this : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // on the test's stack
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id != 0 || !(flags & DISPATCH_METHOD) || params->cArgs != 2)
            return DISP_E_MEMBERNOTFOUND;
        // The arguments come last first.
        m_name = plat::BStrView(params->rgvarg[1].bstrVal);
        m_val = plat::BStrView(params->rgvarg[0].bstrVal);
        if (result)
            *result = m_answer;
        return S_OK;
    }

    std::u16string m_name;
    std::u16string m_val;
    std::atomic<ULONG> m_refs{1};

private:
    VARIANT m_answer;
};

class MosselMainFrame : public RegisteredMossel
{
protected:
    void SetUp() override
    {
        RegisteredMossel::SetUp();
        g_received.clear();
        m_frame = Create("mossel.XMainFrame.1");
        ASSERT_NE(m_frame, nullptr);
    }
    void TearDown() override
    {
        VARIANT none{};
        none.vt = VT_DISPATCH;
        none.pdispVal = nullptr;
        Put(m_frame, "onNotify", none);
        Put(m_frame, "hwnd", Number(0));
        m_frame->Release();
        RegisteredMossel::TearDown();
    }
    static VARIANT Number(LONG value)
    {
        VARIANT v{};
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    }
    HRESULT Call(const char* name)
    {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return m_frame->Invoke(IdOf(m_frame, name), GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                               nullptr, nullptr);
    }
    // frame.sendNotify("title", "value") as a script calls it: its number.
    LONG SendNotify()
    {
        plat::CBStr name(u"title");
        plat::CBStr val(u"value");
        VARIANT args[2] = {};
        args[0].vt = VT_BSTR;
        args[0].bstrVal = val.Get();
        args[1].vt = VT_BSTR;
        args[1].bstrVal = name.Get();
        DISPPARAMS params{args, nullptr, 2, 0};
        VARIANT result{};
        EXPECT_EQ(m_frame->Invoke(IdOf(m_frame, "sendNotify"), GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                  &params, &result, nullptr, nullptr),
                  S_OK);
        return result.vt == VT_I4 ? result.lVal : -1;
    }

    IDispatch* m_frame = nullptr;
};

TEST_F(MosselMainFrame, EveryOperationReachesTheWindowHwndNames)
{
    EXPECT_EQ(Call("minimum"), S_OK) << "before hwnd is set";
    EXPECT_TRUE(g_received.empty());

    ASSERT_EQ(Put(m_frame, "hwnd", Number(5)), S_OK);
    VARIANT hwnd{};
    ASSERT_EQ(Get(m_frame, "hwnd", &hwnd), S_OK);
    EXPECT_EQ(hwnd.lVal, 5);
    const struct
    {
        const char* member;
        Message message;
    } cases[] = {
        {"minimum", {5, 0x0112, 0xF020, 0}}, {"maximum", {5, 0x0112, 0xF030, 0}},
        {"restore", {5, 0x0112, 0xF120, 0}}, {"close", {5, 0x0112, 0xF060, 0}},
        {"minimum2tray", {5, 0x0112, 0xF020, 1}}, {"destroy", {5, 1224, 0, 0}},
        {"logout", {5, 1234, 0, 0}},
    };
    for (const auto& c : cases) {
        g_received.clear();
        EXPECT_EQ(Call(c.member), S_OK) << c.member;
        EXPECT_EQ(g_received, std::vector<Message>{c.message}) << c.member;
    }

    // The id is one value for the whole module: another object of the class sees it.
    IDispatch* other = Create("mossel.XMainFrame");
    VARIANT seen{};
    ASSERT_EQ(Get(other, "hwnd", &seen), S_OK);
    EXPECT_EQ(seen.lVal, 5);
    other->Release();

    // An id the host does not know is accepted, and nothing reaches any window.
    g_received.clear();
    ASSERT_EQ(Put(m_frame, "hwnd", Number(77)), S_OK);
    EXPECT_EQ(Call("close"), S_OK);
    EXPECT_TRUE(g_received.empty());
}

TEST_F(MosselMainFrame, SendNotifyAnswersTheCallbacksNumber)
{
    EXPECT_EQ(SendNotify(), 0) << "no onNotify";

    struct Case
    {
        const char* what;
        VARIANT answer;
        LONG expected;
    };
    PageFunction object(Number(1)); // a callback object as the answer: its pointer's bits are no number
    VARIANT real{};
    real.vt = VT_R8;
    real.dblVal = 7.0;
    const Case cases[] = {
        {"an integer", Number(7), 7},
        {"a script's number", real, 7},
        {"a text", {}, 0},
        {"an object", {}, 0},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        VARIANT answer = c.answer;
        if (std::string(c.what) == "a text") {
            answer.vt = VT_BSTR;
            answer.bstrVal = SysAllocString(u"7"); // the caller clears what the callback answers
        } else if (std::string(c.what) == "an object") {
            answer.vt = VT_DISPATCH;
            answer.pdispVal = &object;
            object.AddRef();
        }
        PageFunction callback(answer);
        VARIANT v{};
        v.vt = VT_DISPATCH;
        v.pdispVal = &callback;
        ASSERT_EQ(Put(m_frame, "onNotify", v), S_OK);
        EXPECT_EQ(SendNotify(), c.expected) << c.what;
        EXPECT_EQ(callback.m_name, u"title") << c.what;
        EXPECT_EQ(callback.m_val, u"value") << c.what;
        VARIANT none{};
        none.vt = VT_DISPATCH;
        ASSERT_EQ(Put(m_frame, "onNotify", none), S_OK);
        EXPECT_EQ(callback.m_refs.load(), 1u) << c.what << ": the stored callback is released";
    }
    EXPECT_EQ(object.m_refs.load(), 1u) << "the answer is cleared";
}

} // namespace
