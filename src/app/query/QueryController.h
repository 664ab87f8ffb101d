#pragma once
// Page 1 of the main window: the query button (超级按钮4), the result grid (高级表格1) and its
// double-click, which opens the confirm window for the chosen train. The query runs on a thread
// of its own; its trains are put in the grid on the window's thread.

#include <QObject>
#include <QString>

#include <string>
#include <thread>
#include <vector>

#include "booking/TrainRow.h"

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

private:
    // What one query asked for, kept for the caption.
    struct Asked {
        QString date;
        QString from;
        QString to;
        bool student = false;
    };
    void ShowAnswer(const Asked& asked, const std::string& result, bool answered,
                    const std::vector<TrainRow>& trains);

    MainWindow& m_window;
    BookingClient& m_client;
    std::jthread m_request;
};

} // namespace ta
