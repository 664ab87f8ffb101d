#pragma once
// Page 1 of the main window: the query button (超级按钮4), the result grid (高级表格1) and its
// double-click, which opens the confirm window for the chosen train. The query runs on a thread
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

    // "查询余票没有收到网站的应答..." line of the log: the site could not be reached.
    static QString NoAnswerLine();
    // The box of a query without a usable answer, with the transport's reason when known.
    static QString NoAnswerText(const QString& reason = {});

private:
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
