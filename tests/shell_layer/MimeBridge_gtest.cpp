// The QMimeData bridge with the test module's data object (a private format and a file list): what Qt
// sees, and what a module sees of Qt's data, byte for byte; formats are fetched only when asked; a
// paste in the same process gives back the original object.
#include "ModuleFixture.h"

#include "platform/com/ComApi.h"
#include "platform/com/ComModules.h"
#include "platform/com/ComPtr.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DropFiles.h"
#include "platform/shellqt/DataObjectMime.h"
#include "platform/shellqt/MimeDataObject.h"
#include "platform/shellqt/OleClipboard.h"
#include "platform/shellqt/ShellMime.h"

#include <QGuiApplication>
#include <QUrl>
#include <cstring>
#include <memory>

using namespace shelltest;

namespace {

// Carries data between the module's data object and Qt in both directions and compares the bytes
// at each end. The fixture creates a data object in the module through the probe, and the probe
// counts the GetData calls, so a test can tell when data is really fetched. CDataObjectMime shows
// such an object to Qt as MIME data, and CMimeDataObject does the reverse. Qt needs one
// application object for this, which App creates on the first call and SetUp requests before each
// test.
QGuiApplication& App()
{
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // must be static.
    static int argc = 1;
    static char name[] = "shell_layer_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics may be gone at exit.
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

// The length is given because the first byte is zero and would end a C string. The zero and the
// non-text bytes would show up any conversion to text on the way.
const std::string kPrivateBytes("\x00\x01 private \xFF\xFE bytes\n", 20);
// A space and non-ASCII characters make sure that the paths need percent-encoding as URLs.
const std::vector<std::u16string> kPaths = {u"/tmp/a b.txt", u"/home/用户/目录"};

class MimeBridge : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        App();
        ASSERT_EQ(CComModules::RegisterServer(ModulePath()), S_OK);
        ASSERT_EQ(CoCreateInstance(kClsidTestProbe, nullptr, CLSCTX_ALL, ITestProbe::kIid, m_probe.PutVoid()), S_OK);
        // These pointers borrow from kPaths, which is constant and outlives the call.
        std::vector<const char16_t*> paths;
        for (const std::u16string& p : kPaths)
            paths.push_back(p.c_str());
        ASSERT_EQ(m_probe->MakeDataObject(kPrivateBytes.data(), kPrivateBytes.size(), paths.data(), paths.size(), &m_data),
                  S_OK);
        // The host registers the format by name and relies on getting the same id as the module.
        m_private = RegisterClipboardFormat(kPrivateFormat);
    }

    // A medium's bytes, or nullopt when the object refused the format.
    static std::optional<std::string> Fetch(IDataObject* data, UINT format)
    {
        // An index of -1 asks for the whole content, here as a global memory block.
        FORMATETC request{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&request, &medium) != S_OK)
            return std::nullopt;
        // The bytes are copied first, because releasing the medium ends the use of its block.
        std::string bytes(static_cast<const char*>(GlobalLock(medium.hGlobal)), GlobalSize(medium.hGlobal));
        ReleaseStgMedium(&medium);
        return bytes;
    }

    CComPtr<ITestProbe> m_probe;
    CComPtr<IDataObject> m_data;
    UINT m_private = 0;
};

TEST_F(MimeBridge, PrivateFormatAndFileListRoundTripThroughMimeData)
{
    // The count is compared with a starting value, so calls made before this point do not matter.
    const long callsBefore = m_probe->GetDataCalls();
    CDataObjectMime mime(m_data);
    const QString privateMime = CShellMime::MimeOf(m_private);
    // The MIME type carries the format's name and not its number, since ids for registered formats
    // are handed out at run time.
    EXPECT_EQ(privateMime, QStringLiteral("application/x-shell-clipformat;name=\"ShellLayerPrivate\""));
    EXPECT_EQ(mime.formats(), (QStringList{privateMime, QStringLiteral("text/uri-list")}));
    EXPECT_TRUE(mime.hasUrls());
    EXPECT_EQ(m_probe->GetDataCalls(), callsBefore) << "listing formats asks for no data";

    const QByteArray privateData = mime.data(privateMime);
    EXPECT_EQ(privateData.toStdString(), kPrivateBytes);
    EXPECT_EQ(mime.urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                                        QUrl::fromLocalFile(QString::fromStdU16String(kPaths[1]))}));
    EXPECT_EQ(mime.data(QStringLiteral("text/uri-list")),
              QByteArray("file:///tmp/a%20b.txt\r\nfile:///home/%E7%94%A8%E6%88%B7/%E7%9B%AE%E5%BD%95\r\n"));
    // The three calls are the private data, urls() and the URI list. Nothing is cached, although
    // the last two come from the same file list.
    EXPECT_EQ(m_probe->GetDataCalls(), callsBefore + 3) << "each ask is a GetData of its own";

    // What another program receives: the same MIME types with the same bytes, read back as a data object.
    QMimeData received;
    // Copying into a plain QMimeData cuts the link to the module's object, so what is read back
    // below must be rebuilt from the bytes.
    for (const QString& format : mime.formats())
        received.setData(format, mime.data(format));
    CComPtr<IDataObject> back;
    ASSERT_EQ(CMimeDataObject::FromMimeData(&received, &back), S_OK);
    EXPECT_NE(back.Get(), m_data.Get());
    EXPECT_EQ(Fetch(back, m_private), kPrivateBytes);
    const std::optional<std::string> drop = Fetch(back, CF_HDROP);
    ASSERT_TRUE(drop);
    std::vector<std::u16string> paths;
    ASSERT_TRUE(CDropFiles::Parse(drop->data(), drop->size(), paths));
    EXPECT_EQ(paths, kPaths);
    // The module's own block for the same list: the very same bytes.
    EXPECT_EQ(drop, Fetch(m_data, CF_HDROP));

    CComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(back->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC offered[3]{};
    ULONG fetched = 0;
    // Asking for three when two are offered yields S_FALSE with the number really given, so
    // fetched tells how many entries are valid.
    EXPECT_EQ(formats->Next(3, offered, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(offered[0].cfFormat, m_private);
    EXPECT_EQ(offered[1].cfFormat, CF_HDROP);

    // The requests change step by step so that each check has one fault: a format not offered,
    // then the right format in a stream, then the right medium with an index of 0 instead of -1.
    FORMATETC request{static_cast<CLIPFORMAT>(CF_UNICODETEXT), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(back->QueryGetData(&request), DV_E_FORMATETC);
    request.cfFormat = static_cast<CLIPFORMAT>(m_private);
    request.tymed = TYMED_ISTREAM;
    EXPECT_EQ(back->QueryGetData(&request), DV_E_TYMED);
    request.tymed = TYMED_HGLOBAL;
    request.lindex = 0;
    EXPECT_EQ(back->QueryGetData(&request), DV_E_LINDEX);
}

TEST_F(MimeBridge, PasteInTheSameProcessGivesBackTheOriginalObject)
{
    const long callsBefore = m_probe->GetDataCalls();
    ASSERT_EQ(OleSetClipboard(m_data), S_OK);
    CComPtr<IDataObject> pasted;
    ASSERT_EQ(OleGetClipboard(&pasted), S_OK);
    // The same pointer comes back, not a wrapper, so a paste within the process loses nothing to a
    // conversion.
    EXPECT_EQ(pasted.Get(), m_data.Get());
    EXPECT_EQ(m_probe->GetDataCalls(), callsBefore) << "nothing is fetched before a paste asks";

    // Setting null empties the clipboard, after which asking for its object fails.
    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
    pasted.Release();
    EXPECT_EQ(OleGetClipboard(&pasted), E_FAIL);
}

TEST_F(MimeBridge, QtDataWithoutLocalFilesOffersNoFileListAndAGoneMimeDataAnswersUnexpected)
{
    auto mime = std::make_unique<QMimeData>();
    // A web address is no local path, so it cannot become an entry in a file list.
    mime->setUrls({QUrl(QStringLiteral("https://example.invalid/a"))});
    // The format name has a quote inside it, so it cannot be read back as a registered name. The
    // enumeration below shows that no format is offered for it.
    mime->setData(QStringLiteral("application/x-shell-clipformat;name=\"Odd\"name\""), "x");
    CComPtr<IDataObject> data;
    ASSERT_EQ(CMimeDataObject::FromMimeData(mime.get(), &data), S_OK);
    FORMATETC request{static_cast<CLIPFORMAT>(CF_HDROP), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&request), DV_E_FORMATETC);
    CComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC offered{};
    // Starts at a value other than zero, so the check shows that Next writes the count even when
    // it has nothing to give.
    ULONG fetched = 9;
    EXPECT_EQ(formats->Next(1, &offered, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // The data object does not keep the mime data alive, so it has to notice that it is gone.
    mime.reset();
    STGMEDIUM medium{};
    // The request is still the one refused above with DV_E_FORMATETC. The different answer shows
    // that the missing source is noticed before the format is judged.
    EXPECT_EQ(data->GetData(&request, &medium), E_UNEXPECTED);
    EXPECT_EQ(medium.hGlobal, nullptr);
}

} // namespace
