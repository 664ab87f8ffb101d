/*
 * A timer polls the window through two stages told apart by m_typed: first until the window is
 * exposed and can be typed into, then until the list is open and has entries. One time limit,
 * counted from Start, covers both stages. Success prints the entries and closes the window;
 * failure goes through Fail, which ends the event loop with code 1.
 */
#include "app/shell/SelfCheck.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace ta {

namespace {

constexpr int kTickMs = 50;
constexpr qint64 kWaitMs = 20000;

void Say(const QString& text) {
    std::fputs(QStringLiteral("self-check: %1\n").arg(text).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// As a keyboard does it: a press and a release for every letter, to the focused box.
void TypeLetters(QWidget* widget, const QString& letters) {
    for (const QChar c : letters) {
        // Qt's letter keys are consecutive: 'b' gives Qt::Key_A + 1, which is Qt::Key_B. Only the
        // letters a to z map correctly.
        const int key = Qt::Key_A + (c.toUpper().unicode() - u'A');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

SelfCheck::SelfCheck(QWidget& window, QString stationListPath, QString bookingOrigin)
    : m_window(window), m_stationListPath(std::move(stationListPath)),
      m_bookingOrigin(std::move(bookingOrigin)) {
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &SelfCheck::onTick);
}

void SelfCheck::Start() {
    Say(QStringLiteral("station list %1").arg(m_stationListPath));
    Say(QStringLiteral("booking site %1").arg(m_bookingOrigin));
    m_elapsed.start();
    m_timer.start();
}

void SelfCheck::onTick() {
    if (m_elapsed.elapsed() > kWaitMs) {
        Fail(m_typed ? QStringLiteral("the station list of 出发站 did not open")
                     : QStringLiteral("the main window did not come up"));
        return;
    }
    // Both are looked up by object name on every tick, so renaming either one in the form makes
    // the check fail.
    auto* from = m_window.findChild<QLineEdit*>(QStringLiteral("编辑框3"));
    auto* list = m_window.findChild<QComboBox*>(QStringLiteral("组合框1"));
    if (from == nullptr || list == nullptr) {
        Fail(QStringLiteral("the main window has no 出发站 box"));
        return;
    }
    if (!m_typed) {
        const QWindow* handle = m_window.windowHandle();
        // A widget counts as visible once show() is called; exposure tells that the window system
        // has really put it on the screen.
        if (!m_window.isVisible() || handle == nullptr || !handle->isExposed())
            return;
        Say(QStringLiteral("window shown: %1").arg(m_window.windowTitle()));
        from->setFocus(Qt::OtherFocusReason);
        TypeLetters(from, QStringLiteral("bjn"));
        m_typed = true;
        // The list is examined on a later tick, which gives the event loop time to open it.
        return;
    }
    if (!list->view()->isVisible() || list->count() == 0)
        return;
    // Stopped before the window closes, so no later tick can still report a failure.
    m_timer.stop();
    QStringList offered;
    for (int i = 0; i < list->count(); ++i)
        offered << list->itemText(i);
    Say(QStringLiteral("出发站 %1 offers %2").arg(from->text(), offered.join(u' ')));
    list->hidePopup();
    m_window.close();
}

void SelfCheck::Fail(const QString& why) {
    m_timer.stop();
    Say(QStringLiteral("failed: %1").arg(why));
    // Takes effect because ticks arrive inside the running event loop, which then returns 1.
    QCoreApplication::exit(1);
}

} // namespace ta
