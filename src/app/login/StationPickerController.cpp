#include "app/login/StationPickerController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>

#include "app/shell/MainWindow.h"
#include "booking/BookingClient.h"
#include "text/Encoding.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

// Keys that move in or close the open list; every other key belongs to the station box.
bool IsListKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}

} // namespace

StationPickerController::StationPickerController(MainWindow& window, const BookingClient& client)
    : m_client(client) {
    Ui::MainWindowForm* ui = window.ui();
    Bind({ui->编辑框3, ui->组合框1});
    Bind({ui->编辑框4, ui->组合框2});
}

std::string StationPickerController::SearchText(const QString& typed) {
    std::string text = typed.toStdString();
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void StationPickerController::Bind(const Picker& picker) {
    m_pickers.push_back(picker);
    connect(picker.edit, &QLineEdit::textChanged, this, [this, picker] { onTextChanged(picker); });
    connect(picker.list, &QComboBox::activated, this, [this, picker] { onChosen(picker); });
    QAbstractItemView* view = picker.list->view();
    view->installEventFilter(this);
    // The list's popup window: a click outside it must not be spent on closing it.
    view->parentWidget()->installEventFilter(this);
    // Chinese input methods compose through the list while it is open.
    view->setAttribute(Qt::WA_InputMethodEnabled, true);
}

void StationPickerController::onTextChanged(const Picker& picker) {
    const QString typed = picker.edit->text();
    if (typed.isEmpty())
        return;
    const std::string query = SearchText(typed);
    const int mode = ContainsChinese(query) ? 0 : 1;
    // A text with "|" is a choice already: its list stays as it was.
    if (query.find('|') == std::string::npos)
        picker.list->clear();
    std::vector<std::string> found;
    m_client.SearchStations(query, mode, found);
    for (const std::string& choice : found) {
        if (!choice.empty())
            picker.list->addItem(QString::fromStdString(choice));
    }
    if (!m_choosing)
        picker.list->showPopup();
}

void StationPickerController::onChosen(const Picker& picker) {
    m_choosing = true;
    picker.edit->setText(picker.list->currentText());
    m_choosing = false;
    picker.list->hidePopup();
}

bool StationPickerController::PassClickOn(const Picker& picker, QMouseEvent* press) {
    QWidget* popup = picker.list->view()->parentWidget();
    if (popup->rect().contains(press->position().toPoint()))
        return false;
    const QPointF global = press->globalPosition();
    // Qt's own replay of this press (where the platform does it) would come on top of ours.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    picker.list->hidePopup();
    // Mostly the click lands in the pickers' own window; else in whichever window is there.
    QWidget* top = picker.list->window();
    if (!top->isVisible() || !top->geometry().contains(global.toPoint())) {
        QWidget* under = QApplication::widgetAt(global.toPoint());
        top = under == nullptr ? nullptr : under->window();
    }
    QWindow* window = top == nullptr ? nullptr : top->windowHandle();
    if (window == nullptr)
        return true;
    // The keyboard comes back to the window clicked, not to the list's closed window.
    if (QApplication::activeWindow() != top)
        top->activateWindow();
    // Through the window, as the click came: the widget under it takes the focus and the
    // press, and the release that follows completes the click there.
    QMouseEvent replay(QEvent::MouseButtonPress, window->mapFromGlobal(global), global,
                       press->button(), press->buttons(), press->modifiers());
    QCoreApplication::sendEvent(window, &replay);
    return true;
}

bool StationPickerController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        for (const Picker& picker : m_pickers) {
            if (watched == picker.list->view()->parentWidget())
                return PassClickOn(picker, static_cast<QMouseEvent*>(event));
        }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod &&
        type != QEvent::InputMethodQuery)
        return false;
    for (const Picker& picker : m_pickers) {
        if (watched != picker.list->view())
            continue;
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
            IsListKey(static_cast<QKeyEvent*>(event)->key()))
            return false;
        QCoreApplication::sendEvent(picker.edit, event);
        return true;
    }
    return false;
}

} // namespace ta
