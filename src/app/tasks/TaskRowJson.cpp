#include "app/tasks/TaskRowJson.h"

#include <QJsonArray>
#include <QJsonValue>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "booking/SeatWishes.h"
#include "grab/TaskRowText.h"

namespace ta {

namespace {

// The JSON keys of the eight columns, in column order.
constexpr std::array<const char*, kTaskColumns> kColumnKeys = {
    "trainCode", "fromStation", "toStation", "trainDate",
    "passenger", "ticketType",  "document",  "seatOrder"};
// Optional: the start time given by hand, China time text.
constexpr const char* kStartTimeKey = "startTime";
// The first passenger's wishes and a family's other passengers as texts, also optional: a task
// of one passenger without wishes has none of them.
constexpr const char* kSeatWishKey = "seatWish";
constexpr const char* kBerthWishKey = "berthWish";
constexpr const char* kCompanionsKey = "companions";
constexpr std::array<const char*, 3> kPassengerKeys = {"passenger", "ticketType", "document"};
// The record.
constexpr const char* kRecordKey = "record";

QLatin1String K(const char* key) {
    return QLatin1String(key);
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The text under `key` into `field`; false when it is there and not a text, or missing while
// `required`.
bool ReadText(const QJsonObject& object, const char* key, std::string& field, bool required) {
    const QJsonValue value = object.value(K(key));
    if (value.isString()) {
        field = value.toString().toStdString();
        return true;
    }
    return value.isUndefined() && !required;
}

void InsertWishes(QJsonObject& object, const TaskPassenger& p) {
    if (!p.seatWish.empty())
        object.insert(K(kSeatWishKey), Q(p.seatWish));
    if (!p.berthWish.empty())
        object.insert(K(kBerthWishKey), Q(p.berthWish));
}

bool ReadWishes(const QJsonObject& object, TaskPassenger& p) {
    return ReadText(object, kSeatWishKey, p.seatWish, false) &&
           ReadText(object, kBerthWishKey, p.berthWish, false);
}

// --- the texts every version wrote

QJsonObject CompanionTexts(const TaskPassenger& p) {
    const std::array<std::string, 3> texts = {PassengerItemText(p), TicketItemText(p.ticket),
                                              DocumentText(p)};
    QJsonObject object;
    for (std::size_t i = 0; i < texts.size(); ++i)
        object.insert(K(kPassengerKeys[i]), Q(texts[i]));
    InsertWishes(object, p);
    return object;
}

void InsertTexts(QJsonObject& object, const TaskRow& row) {
    const TaskColumns columns = ColumnsOf(row);
    for (std::size_t i = 0; i < columns.size(); ++i)
        object.insert(K(kColumnKeys[i]), Q(columns[i]));
    if (row.passengers.empty())
        return;
    InsertWishes(object, row.passengers.front());
    if (row.passengers.size() == 1)
        return;
    QJsonArray companions;
    for (auto p = row.passengers.begin() + 1; p != row.passengers.end(); ++p)
        companions.append(CompanionTexts(*p));
    object.insert(K(kCompanionsKey), companions);
}

std::optional<TaskPassenger> CompanionOfTexts(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    std::array<std::string, 3> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!ReadText(object, kPassengerKeys[i], texts[i], true))
            return std::nullopt;
    TaskPassenger p = PassengerOfTexts(texts[0], texts[1], texts[2]);
    if (!ReadWishes(object, p))
        return std::nullopt;
    return p;
}

bool ReadTexts(const QJsonObject& object, TaskRow& row) {
    TaskColumns columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!ReadText(object, kColumnKeys[i], columns[i], true))
            return false;
    row = RowOfColumns(columns);
    if (!ReadWishes(object, row.passengers.front()))
        return false;
    const QJsonValue companions = object.value(K(kCompanionsKey));
    if (companions.isUndefined())
        return true;
    const QJsonArray array = companions.toArray();
    // One order takes at most five passengers.
    if (!companions.isArray() || array.size() >= static_cast<qsizetype>(kMostOrderPassengers))
        return false;
    for (const QJsonValue& companion : array) {
        std::optional<TaskPassenger> p = CompanionOfTexts(companion);
        if (!p)
            return false;
        row.passengers.push_back(std::move(*p));
    }
    return true;
}

// --- the record

QJsonObject CodeJson(const NamedCode& value) {
    return QJsonObject{{QStringLiteral("name"), Q(value.name)},
                       {QStringLiteral("code"), Q(value.code)}};
}

bool ReadCode(const QJsonObject& object, const char* key, NamedCode& value) {
    const QJsonValue field = object.value(K(key));
    return field.isObject() && ReadText(field.toObject(), "name", value.name, true) &&
           ReadText(field.toObject(), "code", value.code, true);
}

QJsonObject PassengerJson(const TaskPassenger& p) {
    QJsonObject object{{QStringLiteral("name"), Q(p.name)},
                       {QStringLiteral("type"), CodeJson(p.type)},
                       {QStringLiteral("ticket"), CodeJson(p.ticket)},
                       {QStringLiteral("document"), CodeJson(p.document)},
                       {QStringLiteral("documentNumber"), Q(p.documentNumber)}};
    InsertWishes(object, p);
    return object;
}

std::optional<TaskPassenger> PassengerOfJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    TaskPassenger p;
    if (!ReadText(object, "name", p.name, true) || !ReadCode(object, "type", p.type) ||
        !ReadCode(object, "ticket", p.ticket) || !ReadCode(object, "document", p.document) ||
        !ReadText(object, "documentNumber", p.documentNumber, true) || !ReadWishes(object, p))
        return std::nullopt;
    return p;
}

QJsonObject RecordJson(const TaskRow& row) {
    QJsonArray passengers;
    for (const TaskPassenger& p : row.passengers)
        passengers.append(PassengerJson(p));
    QJsonArray seats;
    for (const std::string& seat : row.seats)
        seats.append(Q(seat));
    return QJsonObject{{QStringLiteral("from"), CodeJson(row.from)},
                       {QStringLiteral("to"), CodeJson(row.to)},
                       {QStringLiteral("passengers"), passengers},
                       {QStringLiteral("seats"), seats}};
}

bool ReadRecord(const QJsonObject& task, const QJsonObject& record, TaskRow& row) {
    if (!ReadText(task, kColumnKeys[0], row.trainCode, true) ||
        !ReadText(task, kColumnKeys[3], row.trainDate, true) ||
        !ReadCode(record, "from", row.from) || !ReadCode(record, "to", row.to))
        return false;
    const QJsonValue passengers = record.value(QStringLiteral("passengers"));
    const QJsonValue seats = record.value(QStringLiteral("seats"));
    if (!passengers.isArray() || !seats.isArray() ||
        passengers.toArray().size() > static_cast<qsizetype>(kMostOrderPassengers))
        return false;
    for (const QJsonValue& value : passengers.toArray()) {
        std::optional<TaskPassenger> p = PassengerOfJson(value);
        if (!p)
            return false;
        row.passengers.push_back(std::move(*p));
    }
    for (const QJsonValue& seat : seats.toArray()) {
        if (!seat.isString())
            return false;
        row.seats.push_back(seat.toString().toStdString());
    }
    return true;
}

} // namespace

void InsertTaskRow(QJsonObject& task, const TaskRow& row) {
    InsertTexts(task, row);
    if (!row.startTime.empty())
        task.insert(K(kStartTimeKey), Q(row.startTime));
    task.insert(K(kRecordKey), RecordJson(row));
}

bool ReadTaskRow(const QJsonObject& task, TaskRow& row) {
    row = TaskRow{};
    const QJsonValue record = task.value(K(kRecordKey));
    const bool read = record.isUndefined()
                          ? ReadTexts(task, row)
                          : record.isObject() && ReadRecord(task, record.toObject(), row);
    return read && ReadText(task, kStartTimeKey, row.startTime, false);
}

} // namespace ta
