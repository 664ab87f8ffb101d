#pragma once
// A task's row in the task file. The record goes under "record" (stations, passengers and seats
// as fields); beside it the keys every version wrote (the eight column texts, the first
// passenger's wishes, "companions" as texts), so that a program that knows only those still reads
// the task. A file without "record" (written before) is read from its texts.

#include <QJsonObject>

#include "grab/TaskRow.h"

namespace ta {

void InsertTaskRow(QJsonObject& task, const TaskRow& row);
// The row's fields but the 候补 (see WaitlistJson.h); false when a key is missing or not of its
// kind (the task is then unread).
bool ReadTaskRow(const QJsonObject& task, TaskRow& row);

} // namespace ta
