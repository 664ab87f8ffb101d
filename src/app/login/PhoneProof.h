#pragma once
// The phone proof exists for the number that success texts go to. With no SMS gateway set there
// is nothing to send and no number to prove: the login goes on without the code, and the phone
// fields say that text messages are off and how to turn them on.

#include <QString>

namespace ta {

class MainWindow;

// What the phone fields, their tips and the log say while text messages are off.
QString TextMessagesOffText();
// Marks the window's phone proof as not needed and turns its phone fields into that notice.
void ShowTextMessagesOff(MainWindow& window);

} // namespace ta
