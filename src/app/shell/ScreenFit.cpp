#include "app/shell/ScreenFit.h"

#include <QEvent>
#include <QScreen>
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
            // The frame comes with the window manager's first answer after the window is shown.
            if (m_window->isVisible() && !m_framed && !Frame().isNull())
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

    void Fit() {
        const QScreen* screen = m_window->screen();
        if (screen == nullptr)
            return;
        const QMargins frame = Frame();
        m_framed = !frame.isNull();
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
    bool m_framed = false;
};

} // namespace

void OpenWithinScreen(QWidget* window, QPoint place) {
    new ScreenFit(window, place);
}

} // namespace ta
