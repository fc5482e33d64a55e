// The skin package: forms from Designer files, images, the style sheet (SkinObjRes.h).
#include "skin/SkinObjRes.h"

#include "skin/DUIIconText.h"
#include "skin/PictureEx.h"
#include "skin/SkinFormHook.h"

#include "platform/core/Folders.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QUiLoader>
#include <QWidget>

#include <memory>

namespace {

// Turns a package folder and a style sheet into widgets and images, and owns the one skin shared
// by the process. LoadSkin resolves both paths and hands a package to its caller, while OpenSkinW
// stores such a package here for CurrentSkin until FreeSkin. CreateForm reads a form file through
// CSkinLoader, dresses it, then ties it to its owner window. Pointers to a package or its images
// are valid only while that package lives.
std::unique_ptr<ISkinObjResBase> g_pSkin;

// Builds the skin's own controls that forms name as custom widgets.
class CSkinLoader : public QUiLoader
{
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        QWidget* widget = nullptr;
        if (className == QLatin1String("CDUIIconText"))
            widget = new CDUIIconText(parent);
        else if (className == QLatin1String("CPictureEx"))
            widget = new CPictureEx(parent);
        else
            return QUiLoader::createWidget(className, parent, name);
        // The base loader is bypassed for these two classes, so the name by which controls are
        // later found is set here.
        widget->setObjectName(name);
        return widget;
    }
};

QString ProgramRelative(const std::string& path)
{
    const QString text = QString::fromStdString(path);
    if (QDir::isAbsolutePath(text))
        return text;
    return QDir(QString::fromStdString(plat::Folders::InstallDir())).filePath(text);
}

} // namespace

ISkinObjResBase::ISkinObjResBase(QString packageDir, QString styleSheet)
    : m_strPackageDir(std::move(packageDir)), m_strStyleSheet(std::move(styleSheet))
{
}

IUIFormObj* ISkinObjResBase::CreateForm(const QString& name, QWidget* owner)
{
    QFile file(QDir(m_strPackageDir).filePath(name + QLatin1String(".ui")));
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    CSkinLoader loader;
    loader.setWorkingDirectory(QDir(m_strPackageDir));
    QWidget* form = loader.load(&file, owner);
    if (!form)
        return nullptr;
    form->setStyleSheet(m_strStyleSheet);
    // Each list holds a bare pointer to this package, so the package must outlive the lists.
    for (QListWidget* list : form->findChildren<QListWidget*>())
        list->setProperty(kListSkinProperty, QVariant::fromValue<void*>(this));
    if (owner) {
        // Changing a window flag hides a window that is already visible, so the owner has to be
        // shown after this.
        if (owner->isWindow())
            owner->setWindowFlag(Qt::FramelessWindowHint);
        owner->setFixedSize(form->size());
        form->move(0, 0);
        // The hook connects the controls it finds at construction, so it comes after loading; as a
        // child of the form it is deleted with it.
        new CSkinFormHook(form, owner);
    }
    return form;
}

const QPixmap* ISkinObjResBase::GetImage(const QString& name)
{
    if (auto found = m_images.find(name); found != m_images.end())
        return &found->second;
    QPixmap image(QDir(m_strPackageDir).filePath(QLatin1String("images/") + name + QLatin1String(".png")));
    if (name.isEmpty() || image.isNull())
        return nullptr;
    // Map entries keep their address as others are added, so pointers handed out earlier stay
    // valid. Failed loads are not stored and are tried again on the next request.
    return &m_images.emplace(name, std::move(image)).first->second;
}

std::unique_ptr<ISkinObjResBase> LoadSkin(const std::string& package, const std::string& skin)
{
    const QString packageDir = ProgramRelative(package);
    QFile sheet(ProgramRelative(skin));
    if (!QDir(packageDir).exists() || !sheet.open(QIODevice::ReadOnly))
        return nullptr;
    // The sheet names the package's images as "url(images/...)"; Qt reads such paths from the working
    // folder, so they are made absolute here.
    QString styleSheet = QString::fromUtf8(sheet.readAll());
    // With the package in /opt/app/Skin, "url(images/a.png)" becomes
    // "url(/opt/app/Skin/images/a.png)".
    styleSheet.replace(QLatin1String("url(images/"),
                       QLatin1String("url(") + packageDir + QLatin1String("/images/"));
    return std::make_unique<ISkinObjResBase>(packageDir, styleSheet);
}

ISkinObjResBase* OpenSkinW(const std::string& package, const std::string& skin)
{
    std::unique_ptr<ISkinObjResBase> loaded = LoadSkin(package, skin);
    if (!loaded)
        return nullptr;
    // Frees the previous skin, but only once the new one has loaded.
    g_pSkin = std::move(loaded);
    return g_pSkin.get();
}

ISkinObjResBase* CurrentSkin()
{
    return g_pSkin.get();
}

void FreeSkin()
{
    g_pSkin.reset();
}
