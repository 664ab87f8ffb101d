#pragma once
// The train confirm window: opened modally from the result grid; its handlers attach through
// ui().

#include <QDialog>

#include <memory>

namespace Ui {
class ConfirmWindowForm;
}

namespace ta {

class ConfirmWindow : public QDialog {
    Q_OBJECT

public:
    explicit ConfirmWindow(QWidget* parent = nullptr);
    ~ConfirmWindow() override;

    Ui::ConfirmWindowForm* ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::ConfirmWindowForm> m_ui;
};

} // namespace ta
