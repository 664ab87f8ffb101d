#include "app/query/ConfirmController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/query/ConfirmWindow.h"
#include "app/query/ResultGrid.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/tasks/TaskItems.h"
#include "datetime/DateTimeFormat.h"
#include "grab/SeatOrderText.h"
#include "grab/TaskRow.h"
#include "ui_ConfirmWindow.h"
#include "ui_MainWindow.h"

#include <array>
#include <utility>

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr int kBookingPage = 1; // " 车票预定 "

// A seat class the train has: the site leaves the cell empty (or "--") for a class it lacks.
bool Offers(const QString& cell) {
    return !cell.isEmpty() && cell != QStringLiteral("--");
}

} // namespace

ConfirmController::ConfirmController(ConfirmWindow& window, MainWindow& main,
                                     std::vector<PassengerRecord> passengers)
    : QObject(&window), m_window(window), m_main(main), m_passengers(std::move(passengers)) {
    Ui::ConfirmWindowForm* ui = window.ui();
    FillFromGrid();

    connect(ui->组合框1, &QComboBox::currentIndexChanged, this,
            [this](int index) { onPassengerChosen(index); });
    const std::pair<QCheckBox*, const char*> seats[] = {
        {ui->选择框1, "商务座"},    {ui->选择框2, "一等座"}, {ui->选择框3, "二等座"},
        {ui->选择框4, "软卧"},      {ui->选择框5, "硬卧"},   {ui->选择框6, "软座"},
        {ui->选择框7, "硬座"},      {ui->选择框8, "无座"},   {ui->选择框9, "特等座"},
        {ui->选择框10, "高级软卧"}, {ui->选择框11, "动卧"},  {ui->选择框12, "高级动卧"}};
    for (const auto& [box, name] : seats) {
        connect(box, &QCheckBox::clicked, this,
                [this, name](bool ticked) { onSeatClicked(name, ticked); });
    }
    connect(ui->组合框3, &QComboBox::currentIndexChanged, this,
            [this](int index) { onBerthChosen(index); });
    connect(ui->组合框4, &QComboBox::currentIndexChanged, this,
            [this](int index) { onSeatLetterChosen(index); });
    connect(ui->超级按钮2, &QPushButton::clicked, this, [this] { onConfirm(); });
    connect(ui->超级按钮1, &QPushButton::clicked, this, [this] { onBack(); });
}

void ConfirmController::FillFromGrid() {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    const QTableWidget* grid = m_main.ui()->高级表格1;
    const int row = grid->currentRow();
    const auto cell = [grid, row](int column) {
        const QTableWidgetItem* item = grid->item(row, column);
        return item == nullptr ? QString() : item->text();
    };
    ui->编辑框1->setText(cell(0));
    const QDate day = m_main.ui()->日期框1->date();
    ui->编辑框2->setText(Q(DateText(day.year(), day.month(), day.day())));
    ui->编辑框3->setText(StationOfCell(cell(1)));
    ui->编辑框4->setText(StationOfCell(cell(2)));
    m_hasBerths = Offers(cell(7)) || Offers(cell(8));
    // Seats are chosen by letter only on the high-speed trains' first and second class.
    const QString code = cell(0);
    m_hasSeatLetters = (code.startsWith(u'G') || code.startsWith(u'D') || code.startsWith(u'C')) &&
                       (Offers(cell(5)) || Offers(cell(6)));

    // Every opening starts with nothing chosen and no seat wanted.
    for (const PassengerRecord& p : m_passengers) {
        ui->组合框1->addItem(
            Q(PassengerItemText(p.passenger_name, p.passenger_type_name, p.passenger_type)));
    }
    for (QComboBox* box : {ui->组合框1, ui->组合框2, ui->组合框3, ui->组合框4})
        box->setCurrentIndex(-1);
    ui->透明标签13->clear();
}

void ConfirmController::onPassengerChosen(int index) {
    if (index < 0 || index >= static_cast<int>(m_passengers.size()))
        return;
    // The document of the very passenger chosen: two passengers may share a name, and a name
    // may hold "(".
    const PassengerRecord& p = m_passengers[static_cast<std::size_t>(index)];
    Ui::ConfirmWindowForm* ui = m_window.ui();
    ui->编辑框5->setText(Q(DocumentTypeText(p.passenger_id_type_name, p.passenger_id_type_code)));
    ui->编辑框6->setText(Q(p.passenger_id_no));
    // From the start of the text, whole in the tip where a long one is still cut.
    for (QLineEdit* box : {ui->编辑框5, ui->编辑框6}) {
        box->setCursorPosition(0);
        box->setToolTip(box->text());
    }
    ui->组合框1->setToolTip(ui->组合框1->currentText());
}

void ConfirmController::onSeatClicked(const char* seatName, bool ticked) {
    QLabel* order = m_window.ui()->透明标签13;
    order->setText(Q(SeatOrderAfterClick(order->text().toStdString(), seatName, ticked)));
}

void ConfirmController::onBerthChosen(int index) {
    if (index < 0 || m_hasBerths)
        return;
    Ui::ConfirmWindowForm* ui = m_window.ui();
    ui->组合框3->setCurrentIndex(-1);
    MessageBox::Show(&m_window,
                     QStringLiteral("%1次列车没有卧铺，不能选择铺位！").arg(ui->编辑框1->text()));
}

void ConfirmController::onSeatLetterChosen(int index) {
    if (index < 0 || m_hasSeatLetters)
        return;
    Ui::ConfirmWindowForm* ui = m_window.ui();
    ui->组合框4->setCurrentIndex(-1);
    MessageBox::Show(&m_window, QStringLiteral("%1次列车不能选座，选座仅限高铁、动车的一、二等座！")
                                    .arg(ui->编辑框1->text()));
}

void ConfirmController::onConfirm() {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    const auto refuse = [this](const char* message) {
        MessageBox::Show(&m_window, QString::fromUtf8(message));
    };
    if (ui->编辑框1->text().isEmpty() || ui->编辑框2->text().isEmpty() ||
        ui->编辑框3->text().isEmpty() || ui->编辑框4->text().isEmpty()) {
        refuse("列车信息不完整,请重新确认！");
        return;
    }
    if (ui->组合框1->currentIndex() < 0 || ui->编辑框5->text().isEmpty() ||
        ui->编辑框6->text().isEmpty()) {
        refuse("乘车人信息不完整,请重新确认！");
        return;
    }
    if (ui->组合框2->currentIndex() < 0) {
        refuse("请选择车票类型！");
        return;
    }
    if (ui->透明标签13->text().isEmpty()) {
        refuse("请选择座位类型！");
        return;
    }

    const TaskRow task{
        ui->编辑框1->text().toStdString(),
        ui->编辑框3->text().toStdString(),
        ui->编辑框4->text().toStdString(),
        ui->编辑框2->text().toStdString(),
        ui->组合框1->currentText().toStdString(),
        ui->组合框2->currentText().toStdString(),
        (ui->编辑框5->text() + QStringLiteral("(") + ui->编辑框6->text() + QStringLiteral(")"))
            .toStdString(),
        ui->透明标签13->text().toStdString()};
    Ui::MainWindowForm* main = m_main.ui();
    // A second task for the same passenger on the same train and day would buy a second ticket.
    if (FindSameTrip(*main->超级列表框2, task) != nullptr) {
        refuse(kSameTripRefusal);
        return;
    }
    auto* item = new QTreeWidgetItem(main->超级列表框2);
    const std::array<std::string, 8> columns = task.Columns();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column)
        item->setText(column, Q(columns[static_cast<std::size_t>(column)]));
    main->高级选择夹1->setCurrentIndex(kBookingPage);
    m_window.accept();
}

void ConfirmController::onBack() {
    m_window.reject();
}

} // namespace ta
