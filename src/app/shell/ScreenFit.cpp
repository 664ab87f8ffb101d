#include "app/shell/ScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ta {

namespace {

class ScreenFit : public QObject {
public:
    ScreenFit(QWidget* window, QPoint place)
        : QObject(window), m_window(window), m_place(place), m_start(window->size()) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            Fit();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The frame comes with the window manager's answers after the window is shown, and
            // a busy one may tell a provisional frame before its own: fit again whenever the
            // frame differs from the one the window was fitted for.
            if (m_window->isVisible() && !Frame().isNull() && Frame() != m_fittedFrame)
                Fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QMargins Frame() const {
        const QWindow* handle = m_window->windowHandle();
        return handle ? handle->frameMargins() : QMargins();
    }

    // Qt reads the frame again without telling anyone when it changes: look once more a moment
    // later (two seconds at most in all), and fit again when the frame is not the one fitted for.
    void LookLater() {
        if (m_lateLooks >= 10)
            return;
        ++m_lateLooks;
        QTimer::singleShot(200, this, [this] {
            if (!m_window->isVisible())
                return;
            if (!Frame().isNull() && Frame() != m_fittedFrame)
                Fit();
            else
                LookLater();
        });
    }

    void Fit() {
        const QScreen* screen = m_window->screen();
        if (screen == nullptr)
            return;
        const QMargins frame = Frame();
        m_fittedFrame = frame;
        LookLater();
        const QRect room = screen->availableGeometry();
        const QSize most = room.size().shrunkBy(frame);
        const QSize least = m_window->minimumSize();
        if (least.width() > most.width() || least.height() > most.height())
            return; // cannot fit: nothing better than the start
        const QSize client = m_start.boundedTo(most);
        if (m_window->size() != client)
            m_window->resize(client);
        const QSize outer = client.grownBy(frame);
        const QPoint at(std::clamp(m_place.x() + room.left(), room.left(),
                                   room.left() + room.width() - outer.width()),
                        std::clamp(m_place.y() + room.top(), room.top(),
                                   room.top() + room.height() - outer.height()));
        if (m_window->frameGeometry().topLeft() != at)
            m_window->move(at);
    }

    QWidget* m_window;
    QPoint m_place;
    QSize m_start;
    QMargins m_fittedFrame;
    int m_lateLooks = 0;
};

} // namespace

void OpenWithinScreen(QWidget* window, QPoint place) {
    new ScreenFit(window, place);
}

} // namespace ta
