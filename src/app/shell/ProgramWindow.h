#pragma once
// The main window with every controller attached, as the program runs it. The controllers are
// made after the window and go before it.

#include <QString>

#include "app/grab/GrabController.h"
#include "app/grab/SuccessNotice.h"
#include "app/login/LoginController.h"
#include "app/login/StationPickerController.h"
#include "app/notify/DesktopNotifier.h"
#include "app/notify/NoticeController.h"
#include "app/orders/OrderPagesController.h"
#include "app/query/QueryController.h"
#include "app/shell/MainWindow.h"
#include "app/tasks/TaskListController.h"

namespace ta {

class BookingClient;
class Clock;
struct Settings;

// The pauses the controllers take; the defaults are the program's.
struct ProgramPauses {
    LoginPauses login;
    GrabPauses grab;
};

class ProgramWindow {
public:
    // `clock`, `client` and `settings` must outlive the window.
    ProgramWindow(const Clock& clock, BookingClient& client, const Settings& settings,
                  ProgramPauses pauses = {});

    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    MainWindow& window() { return m_window; }
    LoginController& login() { return m_login; }
    GrabController& grab() { return m_grab; }
    OrderPagesController& orders() { return m_orders; }
    NoticeController& notices() { return m_notices; }

private:
    MainWindow m_window;
    OrderPagesController m_orders;
    SuccessNotice m_notice;
    DesktopNotifier m_desktop;
    NoticeController m_notices;
    GrabController m_grab;
    TaskListController m_tasks;
    QueryController m_query;
    LoginController m_login;
    StationPickerController m_stations;
};

} // namespace ta
