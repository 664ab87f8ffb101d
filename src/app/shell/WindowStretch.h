#pragma once
// A window of fixed-position controls that can still be resized: each control named here moves
// and grows by its share of the room the window gained (or lost) against its start size.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace ta {

// Shares of the extra width (dx) and height (dy): the control moves right by moveX·dx and down
// by moveY·dy, and grows by growX·dx and growY·dy.
struct StretchShare {
    double moveX = 0;
    double moveY = 0;
    double growX = 0;
    double growY = 0;
};

class WindowStretch : public QObject {
public:
    // `window`'s client size now is its start size; controls keep their form geometry there.
    explicit WindowStretch(QWidget* window);

    // `control`'s geometry now is its geometry at the start size.
    void Add(QWidget* control, StretchShare share);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect start;
        StretchShare share;
    };

    void Apply();

    QWidget* m_window;
    QSize m_start;
    std::vector<Entry> m_entries;
};

} // namespace ta
