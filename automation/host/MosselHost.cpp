// mossel-host <page.js>: runs a script page against Mossel's objects, as a script host does. The page
// is JavaScript run by QJSEngine on the program's main thread; its global "host" creates objects by
// ProgID through the registry store (host.create("mossel.XMainFrame.1")), each wrapped from its type
// information (ScriptBridge.h). The program keeps a table of its windows: the page hands a window's id
// (host.window) to XMainFrame's hwnd, and the messages Mossel sends to it arrive at the exported
// TansyHostWindowSend, which acts on them and writes each to the window's log (printed, and read by
// host.windowLog()). The page ends the run with host.exit(code); that code is the program's.
//
//   host.create(progId)   host.exit(code)   host.log(text)   host.window   host.windowLog()
//   host.env(name)        host.later(fn)    host.generation  (0, or how often a logout restarted it)
//   host.answerSaveDialog(path)  (tests: the next file dialog is answered with path, "" cancels it)
//
// The program is a widget application, so that a page's save dialog can show; without a display it
// runs on the minimal platform (the offscreen one made the leak checker crash at exit under the
// sanitizers).
#include "ScriptBridge.h"

#include "automation/HostWindow.h"
#include "platform/com/ComApi.h"
#include "platform/com/Dispatch.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJSEngine>
#include <QTimer>

#include <cstdio>
#include <map>

namespace mosselhost {

namespace {

// The host's windows: id 1 is the main window, made at the start.
struct HostWindow
{
    QString state = QStringLiteral("normal");
    QStringList log;
};
std::map<int32_t, HostWindow> g_windows;

void Record(int32_t id, HostWindow& window, const QString& line)
{
    window.log.push_back(line);
    std::printf("window %d: %s\n", id, qPrintable(line));
    std::fflush(stdout);
}

} // namespace

class CHost final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int window READ window CONSTANT)
    Q_PROPERTY(int generation READ generation CONSTANT)
public:
    CHost(QJSEngine& engine, int generation) : m_engine(engine), m_generation(generation) {}

    int window() const { return 1; }
    int generation() const { return m_generation; }

    Q_INVOKABLE QJSValue create(const QString& progId)
    {
        CLSID clsid{};
        IDispatch* object = nullptr;
        HRESULT hr = CLSIDFromProgID(progId.toUtf8().constData(), &clsid);
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&object));
        if (FAILED(hr)) {
            m_engine.throwError(QStringLiteral("cannot create %1: 0x%2").arg(progId).arg(static_cast<uint32_t>(hr), 8, 16, QChar('0')));
            return QJSValue();
        }
        return Wrap(m_engine, object);
    }
    // The page may end before the event loop runs (a page without callbacks).
    Q_INVOKABLE void exit(int code)
    {
        m_exitCode = code;
        QCoreApplication::exit(code);
    }
    int ExitCode() const { return m_exitCode; }
    Q_INVOKABLE void log(const QString& text)
    {
        std::printf("page: %s\n", qPrintable(text));
        std::fflush(stdout);
    }
    Q_INVOKABLE QStringList windowLog(int id) const
    {
        const auto found = g_windows.find(id);
        return found == g_windows.end() ? QStringList() : found->second.log;
    }
    // The next file dialog that shows is answered at once: path chosen, or cancelled when path is "".
    // The dialog's settings are printed first ("dialog: ...").
    Q_INVOKABLE void answerSaveDialog(const QString& path)
    {
        m_answer = path;
        if (!m_watching) {
            m_watching = true;
            qApp->installEventFilter(this);
        }
        m_armed = true;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (m_armed && dialog && event->type() == QEvent::Show) {
            m_armed = false;
            std::printf("dialog: dir=%s file=%s filters=%s\n", qPrintable(dialog->directory().absolutePath()),
                        qPrintable(dialog->selectedFiles().value(0)), qPrintable(dialog->nameFilters().join(u'|')));
            std::fflush(stdout);
            const QString answer = m_answer;
            QTimer::singleShot(0, dialog, [dialog, answer] {
                if (answer.isEmpty()) {
                    dialog->reject();
                } else {
                    dialog->selectFile(answer);
                    static_cast<QDialog*>(dialog)->accept();
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }
    Q_INVOKABLE QString env(const QString& name) const { return qEnvironmentVariable(name.toUtf8().constData()); }
    Q_INVOKABLE void later(const QJSValue& function)
    {
        QTimer::singleShot(0, this, [function]() mutable {
            const QJSValue result = function.call();
            if (result.isError()) {
                std::fprintf(stderr, "mossel-host: %s\n", qPrintable(result.toString()));
                QCoreApplication::exit(1);
            }
        });
    }

private:
    QJSEngine& m_engine;
    int m_generation;
    int m_exitCode = -1;
    QString m_answer;
    bool m_armed = false;
    bool m_watching = false;
};

} // namespace mosselhost

// The window protocol of XMainFrame and the logout's restart (automation/HostWindow.h).
extern "C" __attribute__((visibility("default"))) long TansyHostWindowSend(int32_t id, uint32_t message,
                                                                          uintptr_t wParam, intptr_t lParam)
{
    using namespace mossel;
    const auto found = mosselhost::g_windows.find(id);
    if (found == mosselhost::g_windows.end())
        return 0;
    mosselhost::HostWindow& window = found->second;
    QString line;
    if (message == kSysCommand) {
        switch (wParam) {
        case kScMinimize:
            window.state = lParam == 1 ? QStringLiteral("tray") : QStringLiteral("minimized");
            line = lParam == 1 ? QStringLiteral("minimize to tray (lParam 1)") : QStringLiteral("minimize (lParam 0)");
            break;
        case kScMaximize:
            window.state = QStringLiteral("maximized");
            line = QStringLiteral("maximize");
            break;
        case kScRestore:
            window.state = QStringLiteral("normal");
            line = QStringLiteral("restore");
            break;
        case kScClose:
            line = QStringLiteral("close");
            break;
        default:
            line = QStringLiteral("system command %1").arg(wParam, 0, 16);
        }
    } else if (message == kHostDestroy) {
        window.state = QStringLiteral("destroyed");
        line = QStringLiteral("destroy (1224)");
    } else if (message == kHostLogout) {
        line = QStringLiteral("logout (1234)");
    } else if (message == kShowWindow) {
        window.state = QStringLiteral("hidden");
        line = QStringLiteral("hide");
    } else if (message == kClose) {
        line = QStringLiteral("closed");
        // The main window's close ends the program.
        if (id == 1)
            QCoreApplication::exit(0);
    } else {
        line = QStringLiteral("message %1").arg(message);
    }
    mosselhost::Record(id, window, line);
    return 0;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mossel-host <page.js>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mossel-host: cannot read %s\n", argv[1]);
        return 2;
    }
    const QString page = QString::fromUtf8(file.readAll());
    // A program the page's logout starts again knows it is the next one.
    const int generation = qEnvironmentVariableIntValue("MOSSEL_HOST_GENERATION");
    qputenv("MOSSEL_HOST_GENERATION", QByteArray::number(generation + 1));

    mosselhost::g_windows[1] = {};
    int code = 1;
    {
        QJSEngine engine;
        engine.installExtensions(QJSEngine::ConsoleExtension);
        auto* host = new mosselhost::CHost(engine, generation);
        engine.globalObject().setProperty(QStringLiteral("host"), engine.newQObject(host));
        engine.evaluate(QStringLiteral(
            "function __wrap(bridge) {"
            "  var o = {};"
            "  Object.defineProperty(o, '__bridge', {value: bridge});"
            "  bridge.properties().forEach(function (n) {"
            "    Object.defineProperty(o, n, {enumerable: true,"
            "      get: function () { return bridge.get(n); },"
            "      set: function (v) { bridge.put(n, v); }});"
            "  });"
            "  bridge.methods().forEach(function (n) {"
            "    o[n] = function () { return bridge.call(n, Array.prototype.slice.call(arguments)); };"
            "  });"
            "  return o;"
            "}"));
        const QJSValue result = engine.evaluate(page, QString::fromLocal8Bit(argv[1]));
        if (result.isError()) {
            std::fprintf(stderr, "mossel-host: %s (line %d)\n", qPrintable(result.toString()),
                         result.property(QStringLiteral("lineNumber")).toInt());
            return 1;
        }
        code = host->ExitCode() >= 0 ? host->ExitCode() : app.exec();
    }
    return code;
}

#include "MosselHost.moc"
