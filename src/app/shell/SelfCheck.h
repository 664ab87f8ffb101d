#pragma once
// --self-check: shows without a person that the program works where it was installed. Once the
// main window is on the screen, it types "bjn" into 出发站 key by key, prints the stations the
// opened list offers, and closes the window as its close box does (exit code 0). Exit code 1
// when the window or the list does not come up in time.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace ta {

class SelfCheck : public QObject {
public:
    // `window` must outlive the check. The other two are printed, for the reader of the output.
    SelfCheck(QWidget& window, QString stationListPath, QString bookingOrigin);

    void Start();

private:
    void onTick();
    void Fail(const QString& why);

    QWidget& m_window;
    QString m_stationListPath;
    QString m_bookingOrigin;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    bool m_typed = false;
};

} // namespace ta
