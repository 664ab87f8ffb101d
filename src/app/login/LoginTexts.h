#pragma once
// What the login panels tell the traveller when a login does not go through.

#include <QString>

#include "booking/LoginReply.h"

namespace ta {

// The plain-words message shown when the site did not answer a login at all, followed by the
// transport's reason (origin and error text) when there is one.
QString NoAnswerText(const QString& reason = {});

// The message box text for a login or login step that did not go through; `reason` is the
// transport's for a missing answer.
QString LoginRefusalText(const LoginReply& reply, const QString& reason);

} // namespace ta
