#include "app/query/ConfirmController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/query/ConfirmWaitlist.h"
#include "app/query/ConfirmWindow.h"
#include "app/query/ResultGrid.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/tasks/TaskItems.h"
#include "booking/SaleState.h"
#include "booking/SeatWishes.h"
#include "datetime/DateTimeFormat.h"
#include "grab/SeatOrderText.h"
#include "grab/TaskRow.h"
#include "grab/TaskRowText.h"
#include "ui_ConfirmWindow.h"
#include "ui_MainWindow.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "ui/FormSetup.h"

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr int kBookingPage = 1; // " 车票预定 "
constexpr const char* kStartTimeFormat = "yyyy-MM-dd HH:mm:ss";
constexpr const char* kNoStartTimeText = "请设置开抢时间";
// The grid's last column (能否购票): "√", or the site's words such as "18点起售".
constexpr int kSaleColumn = 13;
constexpr std::int64_t kSiteOffsetMs = std::chrono::milliseconds(kSiteUtcOffset).count();

// The site's wall-clock time now (China time), kept as a UTC date-time so that no zone of the
// computer moves or skips it.
QDateTime SiteWallNow(const Clock& clock) {
    // The instant is shifted by the site's offset but still labelled UTC. Compare the result only
    // with other wall times built this way, not with real instants such as clock.Now().
    return QDateTime::fromMSecsSinceEpoch(clock.Now().toMSecsSinceEpoch(), Qt::UTC)
        .addSecs(std::chrono::seconds(kSiteUtcOffset).count());
}

// A seat class the train has: the site leaves the cell empty (or "--") for a class it lacks.
bool Offers(const QString& cell) {
    return !cell.isEmpty() && cell != QStringLiteral("--");
}

// 其他 lists the sleeper classes without a column of their own ("动卧 有", one a line).
bool OffersOtherSleepers(const QString& cell) {
    for (const QString& line : cell.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(u' ', 0, 0);
        const bool sleeper = name == QStringLiteral("动卧") || name == QStringLiteral("高级动卧") ||
                             name == QStringLiteral("高级软卧");
        if (sleeper && Offers(line.section(u' ', 1)))
            return true;
    }
    return false;
}

// The ticket types 组合框2 offers, in its order.
const NamedCode kTicketTypes[] = {
    {"成人票", "1"}, {"儿童票", "2"}, {"学生票", "3"}, {"残军票", "4"}};

TaskPassenger TaskPassengerOf(const PassengerRecord& p) {
    return TaskPassenger{p.passenger_name,
                         {p.passenger_type_name, p.passenger_type},
                         {},
                         {p.passenger_id_type_name, p.passenger_id_type_code},
                         p.passenger_id_no};
}

} // namespace

ConfirmController::ConfirmController(ConfirmWindow& window, MainWindow& main,
                                     std::vector<PassengerRecord> passengers, bool fromGrid,
                                     bool todayRoad)
    : QObject(&window), m_window(window), m_main(main), m_passengers(std::move(passengers)),
      m_fromGrid(fromGrid) {
    Ui::ConfirmWindowForm* ui = window.ui();
    ui->组合框2->clear();
    for (const NamedCode& ticket : kTicketTypes)
        ui->组合框2->addItem(Q(TicketItemText(ticket)));
    if (fromGrid)
        FillFromGrid();
    else
        FillWithoutRow();
    m_waitlist = new ConfirmWaitlist(window, main, todayRoad);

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
    connect(ui->选择框13, &QCheckBox::toggled, this,
            [this](bool ticked) { onStartTimeTicked(ticked); });
    connect(ui->超级按钮3, &QPushButton::clicked, this, [this] { onAddPassenger(); });
    connect(ui->超级按钮4, &QPushButton::clicked, this, [this] { onRemovePassenger(); });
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
    m_hasBerths = Offers(cell(7)) || Offers(cell(8)) || OffersOtherSleepers(cell(12));
    // Seats are chosen by letter only on the high-speed trains' first and second class.
    const QString code = cell(0);
    m_hasSeatLetters = (code.startsWith(u'G') || code.startsWith(u'D') || code.startsWith(u'C')) &&
                       (Offers(cell(5)) || Offers(cell(6)));

    ListPassengersWithNothingChosen();

    m_rowTrain = ui->编辑框1->text();
    m_rowDate = ui->编辑框2->text();
    SetUpStartTime(cell(kSaleColumn));
    ui->选择框13->setChecked(false);
    onStartTimeTicked(false);
}

void ConfirmController::ListPassengersWithNothingChosen() {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    for (const PassengerRecord& p : m_passengers) {
        ui->组合框1->addItem(Q(PassengerItemText(TaskPassengerOf(p))));
    }
    for (QComboBox* box : {ui->组合框1, ui->组合框2, ui->组合框3, ui->组合框4})
        box->setCurrentIndex(-1);
    m_seats.clear();
    ui->透明标签13->clear();
}

void ConfirmController::FillWithoutRow() {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    const Ui::MainWindowForm* main = m_main.ui();
    const QDate day = main->日期框1->date();
    ui->编辑框2->setText(Q(DateText(day.year(), day.month(), day.day())));
    ui->编辑框3->setText(main->编辑框3->text());
    ui->编辑框4->setText(main->编辑框4->text());
    ui->编辑框1->setPlaceholderText(QStringLiteral("车次，如G101"));
    // The train is unknown here: the site's check of the order decides the wishes.
    m_hasBerths = true;
    m_hasSeatLetters = true;
    ListPassengersWithNothingChosen();
    SetUpStartTime({});
    // Without a row a task only makes sense with a time of its own.
    ui->选择框13->setChecked(true);
    ui->选择框13->setEnabled(false);
    onStartTimeTicked(true);
    ui->编辑框1->setFocus();
}

void ConfirmController::SetUpStartTime(const QString& saleCell) {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    QDateTimeEdit* box = ui->日期时间框1;
    box->setTimeSpec(Qt::UTC);
    box->setDisplayFormat(QString::fromLatin1(kStartTimeFormat));
    // Nothing is chosen for the traveller: the lowest value (yesterday, on the site's clock)
    // reads "请设置开抢时间" and is no time 确认 takes.
    const QDateTime now = SiteWallNow(m_main.clock());
    box->setMinimumDateTime(QDateTime(now.date().addDays(-1), QTime(0, 0), Qt::UTC));
    box->setSpecialValueText(QString::fromUtf8(kNoStartTimeText));
    box->setDateTime(box->minimumDateTime());
    // The opening the site's row names is offered (the traveller may change it).
    const std::optional<std::int64_t> opening =
        saleCell.isEmpty()
            ? std::nullopt
            : SaleOpeningMs(saleCell.toStdString(), now.toMSecsSinceEpoch() - kSiteOffsetMs);
    if (opening) {
        box->setDateTime(QDateTime::fromMSecsSinceEpoch(*opening + kSiteOffsetMs, Qt::UTC));
        ui->选择框13->setToolTip(
            QStringLiteral("网站列出的起售时间：%1")
                .arg(box->dateTime().toString(QString::fromLatin1(kStartTimeFormat))));
    }
}

void ConfirmController::onStartTimeTicked(bool ticked) {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    ui->日期时间框1->setEnabled(ticked);
    // With a time of its own the task may be for any train and day the site does not list yet.
    ui->编辑框1->setEnabled(ticked);
    ui->编辑框2->setEnabled(ticked);
    ui->编辑框2->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
    if (!ticked && m_fromGrid) {
        ui->编辑框1->setText(m_rowTrain);
        ui->编辑框2->setText(m_rowDate);
    }
}

bool ConfirmController::ReadStartTime(std::string& startTime, std::string& trainCode,
                                      std::string& date) {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    const auto refuse = [this](const QString& message) {
        MessageBox::Show(&m_window, message);
        return false;
    };
    QDateTimeEdit* box = ui->日期时间框1;
    if (box->dateTime() == box->minimumDateTime())
        return refuse(QStringLiteral("请设置开抢时间！"));
    const QDateTime chosen(box->date(), box->time(), Qt::UTC);
    if (chosen <= SiteWallNow(m_main.clock()))
        return refuse(QStringLiteral("开抢时间已过，请重新选择！"));
    const QString code = ui->编辑框1->text().trimmed().toUpper();
    static const QRegularExpression kTrainCode(QStringLiteral("^[A-Z]?[0-9]{1,5}$"));
    if (!kTrainCode.match(code).hasMatch())
        return refuse(QStringLiteral("请输入车次，如G101！"));
    const QDate day =
        QDate::fromString(ui->编辑框2->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return refuse(QStringLiteral("请输入乘车日期，格式如2026-01-31！"));
    if (day < m_main.clock().SiteToday())
        return refuse(QStringLiteral("出发时间不能早于今天！"));
    startTime = chosen.toString(QString::fromLatin1(kStartTimeFormat)).toStdString();
    trainCode = code.toStdString();
    date = DateText(day.year(), day.month(), day.day());
    return true;
}

void ConfirmController::onPassengerChosen(int index) {
    if (index < 0 || index >= static_cast<int>(m_passengers.size()))
        return;
    // The document of the very passenger chosen: two passengers may share a name, and a name
    // may hold "(".
    const PassengerRecord& p = m_passengers[static_cast<std::size_t>(index)];
    Ui::ConfirmWindowForm* ui = m_window.ui();
    ui->编辑框5->setText(Q(DocumentKindText(TaskPassengerOf(p).document)));
    ui->编辑框6->setText(Q(p.passenger_id_no));
    // From the start of the text, whole in the tip where a long one is still cut.
    for (QLineEdit* box : {ui->编辑框5, ui->编辑框6}) {
        box->setCursorPosition(0);
        box->setToolTip(PlainTip(box->text()));
    }
    ui->组合框1->setToolTip(PlainTip(ui->组合框1->currentText()));
}

void ConfirmController::onSeatClicked(const char* seatName, bool ticked) {
    m_seats = SeatsAfterClick(std::move(m_seats), seatName, ticked);
    m_window.ui()->透明标签13->setText(Q(SeatOrderText(m_seats)));
}

void ConfirmController::onBerthChosen(int index) {
    // The reset to -1 below calls this handler again through currentIndexChanged; the test for a
    // negative index ends that second call, so the message shows once.
    if (index < 0 || m_hasBerths)
        return;
    Ui::ConfirmWindowForm* ui = m_window.ui();
    ui->组合框3->setCurrentIndex(-1);
    MessageBox::Show(&m_window,
                     QStringLiteral("%1次列车没有卧铺，不能选择铺位！").arg(ui->编辑框1->text()));
}

void ConfirmController::onSeatLetterChosen(int index) {
    // Works like onBerthChosen: the reset below re-enters with -1 and returns here.
    if (index < 0 || m_hasSeatLetters)
        return;
    Ui::ConfirmWindowForm* ui = m_window.ui();
    ui->组合框4->setCurrentIndex(-1);
    MessageBox::Show(&m_window, QStringLiteral("%1次列车不能选座，选座仅限高铁、动车的一、二等座！")
                                    .arg(ui->编辑框1->text()));
}

bool ConfirmController::ChosenPassenger(TaskPassenger& out, QString& refusal) const {
    const Ui::ConfirmWindowForm* ui = m_window.ui();
    if (ui->组合框1->currentIndex() < 0 || ui->编辑框5->text().isEmpty() ||
        ui->编辑框6->text().isEmpty()) {
        refusal = QStringLiteral("乘车人信息不完整,请重新确认！");
        return false;
    }
    if (ui->组合框2->currentIndex() < 0) {
        refusal = QStringLiteral("请选择车票类型！");
        return false;
    }
    // The very passenger chosen, as the site listed them (the boxes only show them).
    out = TaskPassengerOf(m_passengers.at(static_cast<std::size_t>(ui->组合框1->currentIndex())));
    out.ticket = kTicketTypes[static_cast<std::size_t>(ui->组合框2->currentIndex())];
    out.seatWish =
        ui->组合框4->currentIndex() < 0 ? std::string() : ui->组合框4->currentText().toStdString();
    out.berthWish =
        ui->组合框3->currentIndex() < 0 ? std::string() : ui->组合框3->currentText().toStdString();
    return true;
}

void ConfirmController::onAddPassenger() {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    TaskPassenger passenger;
    QString refusal;
    if (!ChosenPassenger(passenger, refusal)) {
        MessageBox::Show(&m_window, refusal);
        return;
    }
    if (m_added.size() >= kMostOrderPassengers) {
        MessageBox::Show(
            &m_window,
            QStringLiteral("一个订单最多%1位乘车人！").arg(static_cast<int>(kMostOrderPassengers)));
        return;
    }
    const int index = ui->组合框1->currentIndex();
    for (const auto& [added, p] : m_added) {
        if (added == index) {
            MessageBox::Show(&m_window,
                             QStringLiteral("%1已在同车乘客中！").arg(Q(PassengerItemText(p))));
            return;
        }
    }
    // The site seats at most two passengers on one letter (rows 1 and 2).
    if (!passenger.seatWish.empty() &&
        std::count_if(m_added.begin(), m_added.end(), [&](const auto& entry) {
            return entry.second.seatWish.size() == 2 &&
                   entry.second.seatWish[1] == passenger.seatWish[1];
        }) >= 2) {
        MessageBox::Show(&m_window, QStringLiteral("同一座位字母最多选给两位乘客！"));
        return;
    }
    QString text = Q(PassengerItemText(passenger)) + u' ' + Q(TicketItemText(passenger.ticket));
    for (const std::string* wish : {&passenger.seatWish, &passenger.berthWish})
        if (!wish->empty())
            text += u' ' + Q(*wish);
    ui->列表框1->addItem(text);
    m_added.emplace_back(index, std::move(passenger));
    // The wishes went with this passenger; the next one chooses their own.
    ui->组合框3->setCurrentIndex(-1);
    ui->组合框4->setCurrentIndex(-1);
}

void ConfirmController::onRemovePassenger() {
    QListWidget* list = m_window.ui()->列表框1;
    const int row = list->currentRow();
    // The row is -1 when nothing is selected, and erasing at that position would be undefined.
    if (row < 0 || row >= static_cast<int>(m_added.size()))
        return;
    // takeItem hands ownership of the item to the caller, so it has to be deleted here.
    delete list->takeItem(row);
    m_added.erase(m_added.begin() + row);
}

void ConfirmController::onConfirm() {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    const auto refuse = [this](const QString& message) { MessageBox::Show(&m_window, message); };
    if (ui->编辑框1->text().isEmpty() || ui->编辑框2->text().isEmpty() ||
        ui->编辑框3->text().isEmpty() || ui->编辑框4->text().isEmpty()) {
        refuse(QStringLiteral("列车信息不完整,请重新确认！"));
        return;
    }
    std::vector<TaskPassenger> passengers;
    for (const auto& entry : m_added)
        passengers.push_back(entry.second);
    if (passengers.empty()) {
        TaskPassenger chosen;
        QString refusal;
        if (!ChosenPassenger(chosen, refusal)) {
            refuse(refusal);
            return;
        }
        passengers.push_back(std::move(chosen));
    }
    if (m_seats.empty()) {
        refuse(QStringLiteral("请选择座位类型！"));
        return;
    }

    std::string startTime;
    std::string trainCode = ui->编辑框1->text().toStdString();
    std::string date = ui->编辑框2->text().toStdString();
    if (ui->选择框13->isChecked() && !ReadStartTime(startTime, trainCode, date))
        return;

    TaskRow task;
    task.trainCode = trainCode;
    // The station boxes hold "name|code" as the query page's boxes do.
    task.from = StationOfText(ui->编辑框3->text().toStdString());
    task.to = StationOfText(ui->编辑框4->text().toStdString());
    task.trainDate = date;
    task.seats = m_seats;
    task.passengers = std::move(passengers);
    task.startTime = startTime;
    task.waitlist = m_waitlist->Plan();
    if (const std::string problem = WaitlistPlanProblem(task); !problem.empty()) {
        refuse(Q(problem));
        return;
    }
    Ui::MainWindowForm* main = m_main.ui();
    // A second task for a passenger on the same train and day would buy a second ticket.
    if (FindSameTrip(*main->超级列表框2, task) != nullptr) {
        refuse(QString::fromUtf8(kSameTripRefusal));
        return;
    }
    WriteTaskRow(*new QTreeWidgetItem(main->超级列表框2), task);
    main->高级选择夹1->setCurrentIndex(kBookingPage);
    m_window.accept();
}

void ConfirmController::onBack() {
    // Closes the window without touching the task list; the passengers and wishes gathered so far
    // are not kept.
    m_window.reject();
}

} // namespace ta
