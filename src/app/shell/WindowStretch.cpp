/*
 * Shares out the room the window gained or lost since construction among the added controls. Apply
 * computes from the stored start geometry, not the current one, so rounding errors do not add up
 * over many resizes.
 */
#include "app/shell/WindowStretch.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

namespace ta {

WindowStretch::WindowStretch(QWidget* window)
    : QObject(window), m_window(window), m_start(window->size()) {
    window->installEventFilter(this);
}

void WindowStretch::Add(QWidget* control, StretchShare share) {
    // The current geometry is taken as the one at the window's start size, so add controls before
    // any resize.
    m_entries.push_back({control, control->geometry(), share});
    Apply();
}

bool WindowStretch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        Apply();
    return false;
}

void WindowStretch::Apply() {
    const int dx = m_window->width() - m_start.width();
    const int dy = m_window->height() - m_start.height();
    const auto part = [](double share, int room) {
        // A share of 0.5 of 101 pixels is 50.5 and rounds to 51.
        return static_cast<int>(std::lround(share * room));
    };
    for (const Entry& entry : m_entries) {
        if (entry.control.isNull())
            continue;
        const QRect& r = entry.start;
        const StretchShare& s = entry.share;
        entry.control->setGeometry(r.x() + part(s.moveX, dx), r.y() + part(s.moveY, dy),
                                   std::max(0, r.width() + part(s.growX, dx)),
                                   std::max(0, r.height() + part(s.growY, dy)));
    }
}

} // namespace ta
