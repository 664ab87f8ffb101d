#include "app/shell/Skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QStyleFactory>

#include "skin/SkinLoader.h"

namespace ta {

namespace {

// Lives until the process ends: the engine is never detached at exit.
SkinLoader& SkinEngine() {
    static auto* loader = new SkinLoader;
    return *loader;
}

} // namespace

void MapSkinLibrary() {
    // No import table: outside Windows a library with imports is refused.
    SkinEngine().MapLibrary(BuiltInSkinLibrary(), BuiltInSkinData());
}

bool ApplySkin() {
    SkinEngine().ApplySkin();
    QFile file(QStringLiteral(":/skin/skin.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One base style everywhere, so the skin looks the same on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // The windows' default face: 宋体 12 px (see InstallFontFallbacks for the Linux faces).
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

} // namespace ta
