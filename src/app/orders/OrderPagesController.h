#pragma once
// Pages 3 "未完成订单" and 4 "已完成订单" of the main window: the unfinished order with its
// payment countdown, cancelling it, where to pay it, and the order history of a date range.
// Requests run on worker threads; their results are applied on the window's thread.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "app/orders/BrowserLauncher.h"
#include "app/shell/OffThreadJobs.h"
#include "booking/StepResult.h"
#include "booking/UnfinishedOrders.h"

namespace ta {

class BookingClient;
class MainWindow;

class OrderPagesController : public QObject {
public:
    // `window` and `client` must outlive the controller.
    OrderPagesController(MainWindow& window, BookingClient& client);
    // Cuts requests still on the wire short and waits for their threads.
    ~OrderPagesController() override;

    OrderPagesController(const OrderPagesController&) = delete;
    OrderPagesController& operator=(const OrderPagesController&) = delete;

    // The handlers, bound to their controls and timer; public so that tests can drive the timer.
    void onLoadUnfinishedOrders();
    void onCountdownTick();
    void onCancelOrder();
    // 支付订单: the program cannot pay; it names the order and the minutes left and offers to
    // open the site's unfinished-order page in the browser.
    void onShowPayment();
    void onQueryHistory();
    // A grab placed an order: show it when its page is open (opening the page loads it anyway).
    void onOrderPlaced();

    // The site's page of unfinished orders, under the booking origin.
    static constexpr char kUnfinishedOrderPagePath[] = "/otn/view/train_order.html";
    // What 支付订单 says about the order `sequenceNo` with `secondsLeft` to pay.
    static QString PaymentAdvice(const QString& sequenceNo, qint64 secondsLeft);

    // What opens the site's page in a browser (tests set its command).
    BrowserLauncher& Browser() { return *m_browser; }

    // Tests: waits until every request started so far has finished; its result is then posted.
    void WaitForWorkers();

private:
    template <typename F> void Post(F call);

    void ApplyUnfinishedOrders(unsigned load, const UnfinishedOrders& read);
    void ApplyCancel(const std::string& sequenceNo, const StepResult& result);
    void ApplyHistory(const std::string& answer);
    // Stops the countdown and clears its label once no order is left to pay for.
    void StopCountdownWhenEmpty();
    // The order frame's caption for an unfinished-order answer without an order list.
    static QString UnfinishedFailureCaption(const UnfinishedOrders& read);

    MainWindow& m_window;
    BookingClient& m_client;
    // The caption of the order table's frame as the form made it.
    QString m_orderListCaption;
    // Number of the latest unfinished-order load: only its answer fills the table.
    unsigned m_load = 0;
    BrowserLauncher* m_browser;
    OffThreadJobs m_workers;
};

} // namespace ta
