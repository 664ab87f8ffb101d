#include "app/query/ConfirmWindow.h"

#include "ui/FormSetup.h"
#include "ui_ConfirmWindow.h"

namespace ta {

ConfirmWindow::ConfirmWindow(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ConfirmWindowForm>()) {
    m_ui->setupUi(this);
    setModal(true);
    // A fixed tool-like window: no help button, no resizing; its client area holds the whole
    // form, the window manager's frame comes around it.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    move(50, 50);
    FitToControls(this);
    // A passenger's wishes wrap inside 同车乘客 instead of running out of it.
    m_ui->列表框1->setWordWrap(true);
    m_ui->列表框1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MakeLabelsPlainText(this);
    // Enter confirms (with its checks) instead of falling to 返回, the first button of the form,
    // which would close the window and drop everything chosen in it.
    m_ui->超级按钮1->setAutoDefault(false);
    m_ui->超级按钮2->setDefault(true);
}

ConfirmWindow::~ConfirmWindow() = default;

} // namespace ta
