#include "app/query/QueryController.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "app/query/ConfirmController.h"
#include "app/query/ConfirmWindow.h"
#include "app/query/ResultGrid.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "datetime/DateTimeFormat.h"
#include "ui_MainWindow.h"

namespace ta {

QueryController::QueryController(MainWindow& window, BookingClient& client)
    : m_window(window), m_client(client) {
    Ui::MainWindowForm* ui = window.ui();
    connect(ui->超级按钮4, &QPushButton::clicked, this, [this] { onQuery(); });
    connect(ui->高级表格1, &QTableWidget::cellDoubleClicked, this,
            [this] { onGridDoubleClicked(); });
}

QueryController::~QueryController() {
    m_request.request_stop();
    if (m_request.joinable())
        m_request.join();
}

QString QueryController::NoAnswerLine() {
    return QStringLiteral("查询余票没有收到网站的应答，请检查网络后重试！\r\n");
}

void QueryController::onQuery() {
    Ui::MainWindowForm* ui = m_window.ui();
    // The site's today, not the computer's: west of China the local date lags a day behind.
    if (ui->日期框1->date() < m_window.clock().SiteToday()) {
        MessageBox::Show(&m_window, QStringLiteral("出发时间不能早于今天！"));
        return;
    }
    if (ui->编辑框3->text().isEmpty() || ui->编辑框4->text().isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请选择站点"));
        return;
    }
    ui->分组框2->setTitle(QStringLiteral("余票查询中！请稍候....."));
    ui->超级按钮4->setEnabled(false);

    const QDate day = ui->日期框1->date();
    const Asked asked{QString::fromStdString(DateText(day.year(), day.month(), day.day())),
                      ui->编辑框3->text(), ui->编辑框4->text()};
    const int student = ui->单选框1->isChecked() ? 0 : 1;
    // The button stays disabled until the answer is shown, so no earlier query is still running.
    m_request = std::jthread([this, asked, student](std::stop_token stop) {
        std::vector<TrainRow> trains;
        bool answered = false;
        const std::string result =
            m_client.QueryTrains(student, asked.date.toStdString(), asked.from.toStdString(),
                                 asked.to.toStdString(), trains, stop, &answered);
        if (stop.stop_requested())
            return;
        const std::string moved = m_client.TakeQueryMoveNotice();
        QMetaObject::invokeMethod(
            this,
            [this, asked, result, answered, moved, trains = std::move(trains)] {
                if (!moved.empty())
                    m_window.AppendLog(QString::fromStdString(moved));
                ShowAnswer(asked, result, answered, trains);
            },
            Qt::QueuedConnection);
    });
}

void QueryController::ShowAnswer(const Asked& asked, const std::string& result, bool answered,
                                 const std::vector<TrainRow>& trains) {
    Ui::MainWindowForm* ui = m_window.ui();
    if (result != "成功") {
        // The grid keeps the last list that came.
        ui->分组框2->setTitle(QStringLiteral("查询结果"));
        MessageBox::Show(&m_window, QString::fromStdString(result));
        ui->超级按钮4->setEnabled(true);
        return;
    }
    ShowTrains(ui->高级表格1, trains);
    ui->分组框2->setTitle(
        ResultCaption(asked.date, asked.from, asked.to, static_cast<int>(trains.size())));
    // An unreachable site also reads as a day without trains; the log tells them apart.
    if (!answered)
        m_window.AppendLog(NoAnswerLine());
    ui->超级按钮4->setEnabled(true);
}

void QueryController::onGridDoubleClicked() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (ui->高级表格1->currentRow() < 0)
        return;
    if (ui->超级按钮1->isEnabled()) {
        MessageBox::Show(&m_window, QStringLiteral("请先登录12306帐号！"));
        return;
    }
    // Window-modal and without a nested loop: the main window takes no input while it is open.
    auto* dialog = new ConfirmWindow(&m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    new ConfirmController(*dialog, m_window, m_client.Passengers());
    dialog->open();
}

} // namespace ta
