#pragma once
// The 候补 part of a task in the task file: the plan under "waitlist" and what became of it
// under "waitlistState". Both are left out while they say nothing (off, nothing submitted), so
// a task without 候补 is written as before and files without them still read.

#include <QJsonObject>

#include "grab/TaskWaitlist.h"

namespace ta {

void InsertWaitlist(QJsonObject& task, const WaitlistPlan& plan, const WaitlistState& state);
// False when a 候补 key is there but not one this version can read (the task is then unread,
// like one with a state it does not know). A 候补 that was being submitted when the file was
// written is to be checked: no worker outlives its program, and the site may have it.
bool ReadWaitlist(const QJsonObject& task, WaitlistPlan& plan, WaitlistState& state);

} // namespace ta
