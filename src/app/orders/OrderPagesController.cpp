#include "app/orders/OrderPagesController.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

#include <vector>

#include "app/orders/BrowserLauncher.h"
#include "app/orders/PayCountdown.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/OrderAnswer.h"
#include "booking/OrderSteps.h"
#include "booking/TodayAnswers.h"
#include "datetime/DateTimeFormat.h"
#include "text/TextOps.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

constexpr int kDeadlineRole = Qt::UserRole;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// One table row per ticket; the row keeps its pay deadline for the countdown.
void AddOrderRow(QTreeWidget* table, const OrderRecord& record) {
    auto* item = new QTreeWidgetItem(table);
    const std::vector<std::string> columns = OrderColumns(record);
    // The unfinished-order table has no state column: every order there waits for payment.
    const int shown = std::min(static_cast<int>(columns.size()), table->columnCount());
    for (int column = 0; column < shown; ++column) {
        item->setText(column, Q(columns[column]));
    }
    item->setData(0, kDeadlineRole, ReadSiteDateTime(record.lose_time));
}

std::string SiteDate(const QDate& date) {
    return DateText(date.year(), date.month(), date.day());
}

} // namespace

OrderPagesController::OrderPagesController(MainWindow& window, BookingClient& client)
    : m_window(window), m_client(client), m_browser(new BrowserLauncher(&window)) {
    Ui::MainWindowForm* ui = window.ui();
    m_orderListCaption = ui->分组框6->title();
    connect(&window, &MainWindow::unfinishedOrderLoadRequested, this,
            [this] { onLoadUnfinishedOrders(); });
    connect(window.timers().时钟8, &QTimer::timeout, this, [this] { onCountdownTick(); });
    connect(ui->超级按钮7, &QPushButton::clicked, this, [this] { onCancelOrder(); });
    connect(ui->超级按钮8, &QPushButton::clicked, this, [this] { onShowPayment(); });
    connect(ui->超级按钮9, &QPushButton::clicked, this, [this] { onQueryHistory(); });
}

OrderPagesController::~OrderPagesController() {
    m_workers.StopAndJoin();
}

template <typename F> void OrderPagesController::Post(F call) {
    // Dropped by Qt when the controller is gone before the window's thread gets to it.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void OrderPagesController::WaitForWorkers() {
    m_workers.Wait();
}

// --- page 3: unfinished order -----------------------------------------------------------

void OrderPagesController::onLoadUnfinishedOrders() {
    m_window.ui()->超级列表框3->clear();
    // Loads may overlap when the page is opened twice in quick succession: only the latest one
    // fills the table, so an order never shows twice and a stale answer never wins.
    const unsigned load = ++m_load;
    m_workers.Run([this, load](std::stop_token stop) {
        UnfinishedOrders read = m_client.QueryUnfinishedOrders(stop);
        if (stop.stop_requested()) {
            return;
        }
        Post([this, load, read = std::move(read)] { ApplyUnfinishedOrders(load, read); });
    });
}

void OrderPagesController::ApplyUnfinishedOrders(unsigned load, const UnfinishedOrders& read) {
    if (load != m_load) {
        return;
    }
    Ui::MainWindowForm* ui = m_window.ui();
    QTreeWidget* table = ui->超级列表框3;
    table->clear();
    const std::string& answer = read.answer;
    if (read.kind == UnfinishedKind::Orders) {
        std::vector<OrderRecord> records = ParseOrderHistory(answer);
        if (records.empty()) {
            // An order list we cannot walk: show what the keys give, empty where they lack.
            records.push_back(ParseOrderRecord(answer));
        }
        for (const OrderRecord& record : records) {
            AddOrderRow(table, record);
        }
        ui->分组框6->setTitle(m_orderListCaption);
        m_window.timers().时钟8->start(1000);
        onCountdownTick();
        return;
    }
    if (read.kind == UnfinishedKind::Queued) {
        // Placed but not yet through the site's queue: not an order list yet, and not a failure.
        const std::string train = TextBetween(answer, "stationTrainCode\":\"", "\"");
        const QString prefix = train.empty() ? QString() : Q(train) + QStringLiteral("次列车的");
        m_window.AppendLog(prefix + QStringLiteral("订单仍在排队中，请稍后再查看未完成订单！\r\n"));
        ui->分组框6->setTitle(m_orderListCaption);
    } else {
        ui->分组框6->setTitle(UnfinishedFailureCaption(read));
    }
    StopCountdownWhenEmpty();
}

QString OrderPagesController::UnfinishedFailureCaption(const UnfinishedOrders& read) {
    // Only an answer that reads as the site's own "nothing here" means there is no order: a
    // missing login or a failed request must not look like an empty account.
    switch (read.kind) {
    case UnfinishedKind::NoAnswer:
        return QStringLiteral("未完成订单查询失败：网站没有回答，请重试");
    case UnfinishedKind::LoggedOut:
        return QStringLiteral("请先登录12306帐号，再查看未完成订单！");
    case UnfinishedKind::Refused:
        return QStringLiteral("未完成订单查询失败：") + Q(read.message);
    case UnfinishedKind::NotOrders:
        return QStringLiteral("未完成订单查询失败：网站的回答不是订单信息（HTTP %1），请稍后重试")
            .arg(read.httpStatus);
    case UnfinishedKind::None:
    case UnfinishedKind::Orders:
    case UnfinishedKind::Queued:
        break;
    }
    return QStringLiteral("未查询到订单信息");
}

void OrderPagesController::onCountdownTick() {
    Ui::MainWindowForm* ui = m_window.ui();
    QTreeWidget* table = ui->超级列表框3;
    const QDateTime now = m_window.clock().Now();
    // Rows whose deadline has passed go (an unreadable deadline counts as passed); the label
    // counts down to the nearest deadline left.
    qint64 nearest = -1;
    for (int row = table->topLevelItemCount() - 1; row >= 0; --row) {
        const qint64 left =
            SecondsLeft(table->topLevelItem(row)->data(0, kDeadlineRole).toDateTime(), now);
        if (left < 0) {
            delete table->takeTopLevelItem(row);
        } else if (nearest < 0 || left < nearest) {
            nearest = left;
        }
    }
    if (table->topLevelItemCount() == 0) {
        StopCountdownWhenEmpty();
        return;
    }
    ui->标签1->setText(CountdownCaption(nearest));
}

void OrderPagesController::StopCountdownWhenEmpty() {
    if (m_window.ui()->超级列表框3->topLevelItemCount() != 0) {
        return;
    }
    m_window.timers().时钟8->stop();
    // Nothing is left to pay for: no time is shown at all, not a red "0分0秒".
    m_window.ui()->标签1->clear();
}

void OrderPagesController::onCancelOrder() {
    Ui::MainWindowForm* ui = m_window.ui();
    const QList<QTreeWidgetItem*> selected = ui->超级列表框3->selectedItems();
    if (selected.isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请选择欲取消的订单！"));
        return;
    }
    const std::string sequenceNo = selected.front()->text(0).toStdString();
    // A cancelled order cannot be had back, and its tickets go back on sale at once.
    if (MessageBox::Show(&m_window, QStringLiteral("确定取消订单%1吗？").arg(Q(sequenceNo)),
                         MessageBox::DefaultTitle(), QMessageBox::Question,
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    ui->超级按钮7->setEnabled(false);
    m_workers.Run([this, sequenceNo](std::stop_token stop) {
        const StepResult result = m_client.CancelOrder(sequenceNo, stop);
        if (stop.stop_requested()) {
            return;
        }
        Post([this, sequenceNo, result] { ApplyCancel(sequenceNo, result); });
    });
}

void OrderPagesController::ApplyCancel(const std::string& sequenceNo, const StepResult& result) {
    Ui::MainWindowForm* ui = m_window.ui();
    ui->超级按钮7->setEnabled(true);
    const QString seq = Q(sequenceNo);
    if (!result.ok) {
        MessageBox::Show(&m_window, QStringLiteral("订单：%1 取消失败，请重试").arg(seq));
        return;
    }
    MessageBox::Show(&m_window, QStringLiteral("订单：%1 取消成功").arg(seq));
    // Only the cancelled order's tickets go: another unpaid order stays to be paid.
    QTreeWidget* table = ui->超级列表框3;
    for (int row = table->topLevelItemCount() - 1; row >= 0; --row) {
        if (table->topLevelItem(row)->text(0) == seq) {
            delete table->takeTopLevelItem(row);
        }
    }
    StopCountdownWhenEmpty();
}

void OrderPagesController::onShowPayment() {
    // The program cannot pay: it says where to, and offers the site's own unfinished-order page.
    QTreeWidget* table = m_window.ui()->超级列表框3;
    QTreeWidgetItem* order = table->currentItem();
    if (order == nullptr)
        order = table->topLevelItem(0);
    if (order == nullptr) {
        MessageBox::Show(&m_window, QStringLiteral("没有待支付的订单！"));
        return;
    }
    const qint64 left = std::max<qint64>(
        0, SecondsLeft(order->data(0, kDeadlineRole).toDateTime(), m_window.clock().Now()));
    const QString text = PaymentAdvice(order->text(0), left);
    const QMessageBox::StandardButton answer =
        MessageBox::Show(&m_window, text, MessageBox::DefaultTitle(), QMessageBox::Information,
                         QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_browser->Open(QUrl(Q(m_client.Origin()) + QLatin1String(kUnfinishedOrderPagePath)));
}

QString OrderPagesController::PaymentAdvice(const QString& sequenceNo, qint64 secondsLeft) {
    return QStringLiteral("本程序不能支付订单。请在12306网站或手机客户端完成支付，订单号%1，"
                          "剩余%2分钟。\n\n是否在浏览器中打开网站的未完成订单页面？")
        .arg(sequenceNo)
        .arg(secondsLeft / 60);
}

void OrderPagesController::onOrderPlaced() {
    if (m_window.ui()->高级选择夹1->currentIndex() == MainWindow::kUnfinishedOrderPage) {
        onLoadUnfinishedOrders();
    }
}

// --- page 4: order history --------------------------------------------------------------

void OrderPagesController::onQueryHistory() {
    Ui::MainWindowForm* ui = m_window.ui();
    const QDate start = ui->日期框3->date();
    const QDate end = ui->日期框4->date();
    if (end < start) {
        MessageBox::Show(&m_window, QStringLiteral("结束时间不能早于起始时间，请重新选择！"));
        return;
    }
    ui->超级按钮9->setEnabled(false);
    m_workers.Run([this, from = SiteDate(start), to = SiteDate(end)](std::stop_token stop) {
        const std::string answer = m_client.QueryOrderHistory(from, to, stop);
        if (stop.stop_requested()) {
            return;
        }
        Post([this, answer] { ApplyHistory(answer); });
    });
}

void OrderPagesController::ApplyHistory(const std::string& answer) {
    Ui::MainWindowForm* ui = m_window.ui();
    ui->超级按钮9->setEnabled(true);
    QTreeWidget* table = ui->超级列表框4;
    table->clear();
    const std::vector<OrderRecord> records = ParseOrderHistory(answer);
    for (const OrderRecord& record : records) {
        AddOrderRow(table, record);
    }
    if (!records.empty()) {
        return;
    }
    if (answer.empty()) {
        MessageBox::Show(&m_window, QStringLiteral("查询订单失败，请检查网络后重试！"));
    } else if (HasSiteMessage(answer)) {
        MessageBox::Show(&m_window, QStringLiteral("查询订单失败：") + Q(SiteMessageOf(answer)));
    } else {
        MessageBox::Show(&m_window, QStringLiteral("所选时间内没有已完成的订单！"));
    }
}

} // namespace ta
