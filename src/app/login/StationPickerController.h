#pragma once
// The station pickers of the query page: typing in 编辑框3 / 编辑框4 lists the candidate stations
// in 组合框1 / 组合框2 and opens the list; choosing one puts its "name|telecode" into the box. A
// click beside the open list is not spent on closing it.

#include <QObject>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QMouseEvent;

namespace ta {

class BookingClient;
class MainWindow;

class StationPickerController : public QObject {
public:
    // `window` and `client` must outlive the controller.
    StationPickerController(MainWindow& window, const BookingClient& client);

    // The search text of a typed text: ASCII letters lower-cased, everything else kept.
    static std::string SearchText(const QString& typed);

protected:
    // An open list takes the keyboard; typing goes on into the station box all the same.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Picker {
        QLineEdit* edit = nullptr;
        QComboBox* list = nullptr;
    };

    void Bind(const Picker& picker);
    void onTextChanged(const Picker& picker);
    void onChosen(const Picker& picker);
    // A press outside the open list closes it and goes on to the widget under it, so that
    // one click moves the focus or presses a button. False for a press inside the list.
    bool PassClickOn(const Picker& picker, QMouseEvent* press);

    const BookingClient& m_client;
    std::vector<Picker> m_pickers;
    // Set while a choice writes its text, so that the list is not opened only to be closed.
    bool m_choosing = false;
};

} // namespace ta
