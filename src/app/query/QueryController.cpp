#include "app/query/QueryController.h"

#include <QAction>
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
#include "booking/LeftTicketAnswer.h"
#include "datetime/DateTimeFormat.h"
#include "ui_MainWindow.h"

namespace ta {

QueryController::QueryController(MainWindow& window, BookingClient& client)
    : m_window(window), m_client(client) {
    Ui::MainWindowForm* ui = window.ui();
    connect(ui->超级按钮4, &QPushButton::clicked, this, [this] { onQuery(); });
    connect(ui->高级表格1, &QTableWidget::cellDoubleClicked, this,
            [this] { onGridDoubleClicked(); });
    auto* timed = new QAction(TimedGrabText(), ui->高级表格1);
    ui->高级表格1->addAction(timed);
    ui->高级表格1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(timed, &QAction::triggered, this, [this] { onTimedGrab(); });
    m_emptyCaption = ui->分组框2->title();
    connect(ui->日期框1, &QDateEdit::dateChanged, this, [this] { onInputsChanged(); });
    connect(ui->编辑框3, &QLineEdit::textChanged, this, [this] { onInputsChanged(); });
    connect(ui->编辑框4, &QLineEdit::textChanged, this, [this] { onInputsChanged(); });
}

QueryController::~QueryController() {
    m_request.request_stop();
    if (m_request.joinable())
        m_request.join();
}

QString QueryController::NoAnswerLine() {
    return QStringLiteral("查询余票没有收到网站的应答，请检查网络后重试！\r\n");
}

QString QueryController::NoAnswerText(const QString& reason) {
    const QString text = QStringLiteral("查询失败：网站没有回答，请重试");
    return reason.isEmpty() ? text : text + QStringLiteral("\n原因：") + reason;
}

void QueryController::onInputsChanged() {
    ++m_inputs;
    Ui::MainWindowForm* ui = m_window.ui();
    if (ui->高级表格1->rowCount() != 0)
        ShowTrains(ui->高级表格1, {});
    // While a query runs its caption stays; its answer is dropped.
    if (ui->超级按钮4->isEnabled())
        ui->分组框2->setTitle(m_emptyCaption);
}

void QueryController::onQuery() {
    Ui::MainWindowForm* ui = m_window.ui();
    // The site's today, not the computer's: west of China the local date lags a day behind.
    if (ui->日期框1->date() < m_window.clock().SiteToday()) {
        MessageBox::Show(&m_window, QStringLiteral("出发时间不能早于今天！"));
        return;
    }
    // Only a station chosen from the list names one: a typed code or name would be sent as it
    // is and come back as a day without trains.
    const StationTable& stations = m_client.Stations();
    const std::string from = ui->编辑框3->text().toStdString();
    const std::string to = ui->编辑框4->text().toStdString();
    if (!stations.IsChoice(from) || !stations.IsChoice(to)) {
        MessageBox::Show(&m_window, QStringLiteral("请选择站点"));
        return;
    }
    if (StationCodeOf(from) == StationCodeOf(to)) {
        MessageBox::Show(&m_window, QStringLiteral("出发站和到达站不能相同！"));
        return;
    }
    ui->分组框2->setTitle(QStringLiteral("余票查询中！请稍候....."));
    ui->超级按钮4->setEnabled(false);

    const QDate day = ui->日期框1->date();
    const int student = ui->单选框1->isChecked() ? 0 : 1;
    const Asked asked{QString::fromStdString(DateText(day.year(), day.month(), day.day())),
                      ui->编辑框3->text(), ui->编辑框4->text(), student == 1};
    // The button stays disabled until the answer is shown, so no earlier query is still running.
    m_request = std::jthread([this, asked, student, inputs = m_inputs](std::stop_token stop) {
        TrainQueryAnswer answer =
            m_client.QueryTrains(student, asked.date.toStdString(), asked.from.toStdString(),
                                 asked.to.toStdString(), stop);
        if (stop.stop_requested())
            return;
        const std::string moved = m_client.TakeQueryMoveNotice();
        QMetaObject::invokeMethod(
            this,
            [this, asked, inputs, moved, answer = std::move(answer)] {
                if (!moved.empty())
                    m_window.AppendLog(QString::fromStdString(moved));
                ShowAnswer(asked, inputs, answer);
            },
            Qt::QueuedConnection);
    });
}

void QueryController::ShowAnswer(const Asked& asked, unsigned inputs,
                                 const TrainQueryAnswer& answer) {
    Ui::MainWindowForm* ui = m_window.ui();
    ui->超级按钮4->setEnabled(true);
    if (inputs != m_inputs) {
        // The boxes changed while the query ran: these rows would belong to another date or
        // pair than the boxes show, and a task made from them would take the new date.
        ui->分组框2->setTitle(m_emptyCaption);
        return;
    }
    switch (answer.kind) {
    case TrainQueryKind::Trains:
        ShowTrains(ui->高级表格1, answer.trains);
        ui->分组框2->setTitle(ResultCaption(asked.date, asked.from, asked.to,
                                            static_cast<int>(answer.trains.size()), asked.student));
        return;
    case TrainQueryKind::SiteMessage: {
        // The grid keeps the last list that came for these boxes.
        ui->分组框2->setTitle(QStringLiteral("查询结果"));
        QString text = answer.message.empty()
                           ? QStringLiteral("查询失败：网站拒绝了查询，没有说明原因，请重试")
                           : QString::fromStdString(answer.message);
        // A day not on sale yet has no rows: a task for it is made by hand.
        if (text.contains(QStringLiteral("预售")))
            text += QStringLiteral("\n尚未开售的日期：在结果表格上点右键，选「定时开抢」。");
        MessageBox::Show(&m_window, text);
        return;
    }
    case TrainQueryKind::PushedBack:
        // Not a day without trains: the site limits this address; the grid keeps its list.
        ui->分组框2->setTitle(QStringLiteral("查询结果"));
        MessageBox::Show(&m_window, QString::fromStdString(answer.message));
        return;
    case TrainQueryKind::NoAnswer:
        ui->分组框2->setTitle(QStringLiteral("查询结果"));
        m_window.AppendLog(NoAnswerLine());
        MessageBox::Show(&m_window, NoAnswerText(QString::fromStdString(answer.message)));
        return;
    }
}

void QueryController::onGridDoubleClicked() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (ui->高级表格1->currentRow() < 0)
        return;
    if (ui->超级按钮1->isEnabled()) {
        MessageBox::Show(&m_window, QStringLiteral("请先登录12306帐号！"));
        return;
    }
    // "×": the site sells nothing on this train, now or later; a task could never order.
    const int row = ui->高级表格1->currentRow();
    if (const QTableWidgetItem* sale = ui->高级表格1->item(row, kResultColumns - 1);
        sale != nullptr && sale->text() == QStringLiteral("×")) {
        const QTableWidgetItem* train = ui->高级表格1->item(row, 0);
        MessageBox::Show(&m_window,
                         QStringLiteral("%1次列车不能预订（能否购票：×），请选择其他车次。")
                             .arg(train != nullptr ? train->text() : QString()));
        return;
    }
    // Window-modal and without a nested loop: the main window takes no input while it is open.
    auto* dialog = new ConfirmWindow(&m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    new ConfirmController(*dialog, m_window, m_client.Passengers(), true,
                          m_client.Dialect().HasWaitlist());
    dialog->open();
}

bool QueryController::ReadyForConfirm() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (ui->超级按钮1->isEnabled()) {
        MessageBox::Show(&m_window, QStringLiteral("请先登录12306帐号！"));
        return false;
    }
    const StationTable& stations = m_client.Stations();
    const std::string from = ui->编辑框3->text().toStdString();
    const std::string to = ui->编辑框4->text().toStdString();
    if (!stations.IsChoice(from) || !stations.IsChoice(to)) {
        MessageBox::Show(&m_window, QStringLiteral("请选择站点"));
        return false;
    }
    if (StationCodeOf(from) == StationCodeOf(to)) {
        MessageBox::Show(&m_window, QStringLiteral("出发站和到达站不能相同！"));
        return false;
    }
    return true;
}

void QueryController::onTimedGrab() {
    if (!ReadyForConfirm())
        return;
    auto* dialog = new ConfirmWindow(&m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    new ConfirmController(*dialog, m_window, m_client.Passengers(), false,
                          m_client.Dialect().HasWaitlist());
    dialog->open();
}

} // namespace ta
