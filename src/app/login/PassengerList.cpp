#include "app/login/PassengerList.h"

#include <QTreeWidget>

#include "app/shell/MainWindow.h"
#include "booking/BookingClient.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

PassengerList::PassengerList(MainWindow& window, BookingClient& client)
    : m_window(window), m_client(client) {}

PassengerList::~PassengerList() {
    m_jobs.StopAndJoin();
}

std::array<QString, 7> PassengerList::PassengerColumns(int row, const PassengerRecord& passenger) {
    return {QString::number(row + 1),
            Q(passenger.passenger_name),
            Q(passenger.sex_name),
            Q(passenger.passenger_type_name + "(" + passenger.passenger_type + ")"),
            Q(passenger.passenger_id_type_name + "[" + passenger.passenger_id_type_code + "]"),
            Q(passenger.passenger_id_no),
            Q(passenger.mobile_no)};
}

void PassengerList::Clear() {
    m_window.ui()->超级列表框1->clear();
}

void PassengerList::LoadForNewLogin() {
    Clear();
    m_client.ExpectPassengers();
    // Only the newest load fills the list: an earlier one may still be on the wire.
    const int load = ++m_load;
    m_jobs.Run([this, load](std::stop_token stop) {
        std::vector<PassengerRecord> list;
        const StepResult loaded = m_client.LoadPassengers(list, stop);
        QString failure;
        if (!loaded.ok)
            failure =
                loaded.reason.empty() ? QStringLiteral("网站拒绝，没有说明原因") : Q(loaded.reason);
        else if (list.empty() && m_client.LastResponse().empty())
            failure = QStringLiteral("网站没有回答");
        Post([this, load, list = std::move(list), failure] {
            onPassengersLoaded(load, list, failure);
        });
    });
}

void PassengerList::onPassengersLoaded(int load, const std::vector<PassengerRecord>& list,
                                       const QString& failure) {
    if (load != m_load)
        return;
    QTreeWidget* table = m_window.ui()->超级列表框1;
    table->clear();
    for (const PassengerRecord& passenger : list) {
        auto* item = new QTreeWidgetItem(table);
        const auto columns = PassengerColumns(table->indexOfTopLevelItem(item), passenger);
        QStringList whole;
        for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
            item->setText(column, columns[static_cast<std::size_t>(column)]);
            whole << table->headerItem()->text(column) + QStringLiteral("：") +
                         columns[static_cast<std::size_t>(column)];
        }
        // The list shows only some columns: the row's tip has them all.
        for (int column = 0; column < static_cast<int>(columns.size()); ++column)
            item->setToolTip(column, PlainTip(whole.join(QLatin1Char('\n'))));
    }
    table->setCurrentItem(nullptr);
    table->clearSelection();
    if (!failure.isEmpty())
        m_window.AppendLog(QStringLiteral("常用联系人加载失败：%1\r\n").arg(failure));
    emit passengersLoaded();
}

} // namespace ta
