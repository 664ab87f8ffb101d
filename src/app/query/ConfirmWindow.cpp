#include "app/query/ConfirmWindow.h"

#include "ui/FormSetup.h"
#include "ui_ConfirmWindow.h"

namespace ta {

ConfirmWindow::ConfirmWindow(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ConfirmWindowForm>()) {
    m_ui->setupUi(this);
    setModal(true);
    // A fixed tool-like window: no help button, no resizing.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    move(50, 50);
    FixOuterSize(this, QSize(577, 391));
    MakeLabelsPlainText(this);
    // Enter confirms (with its checks) instead of falling to 返回, the first button of the form,
    // which would close the window and drop everything chosen in it.
    m_ui->超级按钮1->setAutoDefault(false);
    m_ui->超级按钮2->setDefault(true);
}

ConfirmWindow::~ConfirmWindow() = default;

} // namespace ta
