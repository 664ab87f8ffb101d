#pragma once
// Page 1 of the main window: the query button (超级按钮4), the result grid (高级表格1) and its
// double-click, which opens the confirm window for the chosen train; its context menu's 定时开抢
// opens it for any train and date the grid does not list. The query runs on a thread
// of its own; its trains are put in the grid on the window's thread. The grid only ever shows
// the result of the date and stations in the boxes: a change to them empties it.

#include <QObject>
#include <QString>

#include <string>
#include <thread>
#include <vector>

#include "booking/TrainQueryAnswer.h"

namespace ta {

class BookingClient;
class MainWindow;

class QueryController : public QObject {
public:
    // `window` and `client` must outlive the controller.
    QueryController(MainWindow& window, BookingClient& client);
    // Abandons a query still on its way.
    ~QueryController() override;

    QueryController(const QueryController&) = delete;
    QueryController& operator=(const QueryController&) = delete;

    // The handlers, bound to their controls.
    void onQuery();
    void onGridDoubleClicked();
    // 定时开抢… of the grid's menu: the confirm window for a train typed in, on the stations of
    // the boxes (a date the site does not sell yet gives no rows to choose from).
    void onTimedGrab();
    // "定时开抢…" of the grid's context menu.
    static QString TimedGrabText() { return QStringLiteral("定时开抢（任意车次、日期）…"); }

    // "查询余票没有收到网站的应答..." line of the log: the site could not be reached.
    static QString NoAnswerLine();
    // The box of a query without a usable answer, with the transport's reason when known.
    static QString NoAnswerText(const QString& reason = {});

private:
    // Login and the station boxes as a confirm window needs them; false (said) otherwise.
    bool ReadyForConfirm();
    // What one query asked for, kept for the caption.
    struct Asked {
        QString date;
        QString from;
        QString to;
        bool student = false;
    };
    void ShowAnswer(const Asked& asked, unsigned inputs, const TrainQueryAnswer& answer);
    // The date or a station changed: the rows shown no longer belong to the boxes.
    void onInputsChanged();

    MainWindow& m_window;
    BookingClient& m_client;
    // The grid's caption as the form made it, shown while the grid holds no result.
    QString m_emptyCaption;
    // Counts changes of the date and station boxes; an answer to older boxes is not shown.
    unsigned m_inputs = 0;
    std::jthread m_request;
};

} // namespace ta
