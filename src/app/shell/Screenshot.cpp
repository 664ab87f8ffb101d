/*
 * Takes one live main window through its pages and the extra panel, grabbing each state to a file,
 * then does the same for the confirm window. The first error text skips the remaining steps and is
 * returned.
 */
#include "app/shell/Screenshot.h"

#include "app/query/ConfirmWindow.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/TitleClock.h"
#include "ui_ConfirmWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

namespace ta {

namespace {

QString Save(QWidget* window, const QDir& dir, const QString& name) {
    // Pending show, layout and paint events run first, so the grab has the state just set.
    QApplication::processEvents();
    const QString path = dir.filePath(name);
    if (!window->grab().save(path))
        return QStringLiteral("Cannot write %1.").arg(path);
    return {};
}

} // namespace

QString RenderScreenshots(const QString& dirPath) {
    QDir dir(dirPath);
    if (!dir.mkpath(QStringLiteral(".")))
        return QStringLiteral("Cannot create the folder %1.").arg(dirPath);

    SystemClock clock;
    MainWindow main(clock);
    main.show();
    // Stopped so that no tick during processEvents replaces the title set below.
    main.timers().时钟7->stop();
    main.setWindowTitle(TitleCaption(clock.Now()));
    QString error = Save(&main, dir, QStringLiteral("main-window.png"));
    // Page indices count from 0 and file names from 1: index 1 is written as page2, index 4 as
    // page5.
    for (int page = 1; page < 5 && error.isEmpty(); ++page) {
        main.ui()->高级选择夹1->setCurrentIndex(page);
        error = Save(&main, dir, QStringLiteral("main-window-page%1.png").arg(page + 1));
    }
    if (error.isEmpty()) {
        main.ui()->高级选择夹1->setCurrentIndex(0);
        main.ui()->外形框1->show();
        error = Save(&main, dir, QStringLiteral("main-window-captcha.png"));
        main.ui()->外形框1->hide();
    }
    if (error.isEmpty()) {
        ConfirmWindow confirm(&main);
        confirm.show();
        error = Save(&confirm, dir, QStringLiteral("confirm-window.png"));
    }
    return error;
}

} // namespace ta
