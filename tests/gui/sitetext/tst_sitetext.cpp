// Site texts that look like rich text: a picture from a local file, a link, and a picture read
// from /dev/zero (which as rich text would grow the program without end). Each must show as the
// characters it is, in a real message box (a site message on the query page), in the labels, the
// log and the result table.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "QueryTestSupport.h"
#include "app/query/ConfirmController.h"
#include "app/query/ConfirmWindow.h"
#include "app/query/QueryController.h"
#include "app/shell/ItemViewFit.h"
#include "app/tasks/TaskItems.h"
#include "ui_ConfirmWindow.h"

using namespace querytest;

namespace {

const QString kQueryPath = QStringLiteral("/otn/leftTicket/query");

// What a real box showed: its text format, its label's text and how tall the label wanted to be.
struct ShownBox {
    bool seen = false;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString text;
    int labelHeight = 0;
};

// Watches for the next modal message box, notes what it shows and closes it.
void CatchNextBox(ShownBox& shown) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        shown.seen = true;
        shown.format = box->textFormat();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.labelFormat = label->textFormat();
            shown.text = label->text();
            shown.labelHeight = label->sizeHint().height();
        }
        box->done(QMessageBox::Ok);
        poll->deleteLater();
    });
    poll->start(20);
}

// What a tip shows, as a tip label reads it (rich text when it looks like it).
QString TipShows(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

class SiteTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_kit.sim.Ok());
        QVERIFY(m_dir.isValid());
        // A large picture: shown as rich text it would make the box far taller than a line.
        QImage red(400, 400, QImage::Format_RGB32);
        red.fill(Qt::red);
        m_picture = m_dir.filePath(QStringLiteral("local.png"));
        QVERIFY(red.save(m_picture));
    }
    void cleanup() {
        m_query.reset();
        m_kit.Close();
    }

    void siteMessageInARealBoxIsPlainText_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("local picture") << QStringLiteral("<img src='%1'>").arg(m_picture);
        QTest::newRow("link") << QStringLiteral("请<a href='http://127.0.0.1:1/x'>点这里</a>重试");
        QTest::newRow("endless picture") << QStringLiteral("<img src='/dev/zero'>");
    }
    void siteMessageInARealBoxIsPlainText() {
        QFETCH(QString, message);
        QVERIFY(m_kit.Open(ta::test::MinimalScenario(), true));
        m_query = std::make_unique<ta::QueryController>(*m_kit.window, *m_kit.client);
        // real boxes, not the kit's recorder
        ta::MessageBox::SetResponder({});
        QVERIFY(m_kit.sim.InjectFault(
            {{"path", kQueryPath.toStdString()}, {"refusal", message.toStdString()}}));
        ShownBox shown;
        CatchNextBox(shown);
        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                         ta::test::Today(1)));
        QVERIFY(QTest::qWaitFor([&shown] { return shown.seen; }, 10000));
        QCOMPARE(shown.format, Qt::PlainText);
        QCOMPARE(shown.labelFormat, Qt::PlainText);
        QCOMPARE(shown.text, message);
        QVERIFY2(shown.labelHeight < 200, qPrintable(QString::number(shown.labelHeight)));
    }

    // Every label of both windows, the log and the result table show the same texts as they are.
    void labelsLogAndTablesArePlainText() {
        QVERIFY(m_kit.Open(ta::test::MinimalScenario(), true));
        ta::ConfirmWindow confirm;
        for (QWidget* window :
             {static_cast<QWidget*>(m_kit.window.get()), static_cast<QWidget*>(&confirm)}) {
            const auto labels = window->findChildren<QLabel*>();
            QVERIFY(!labels.isEmpty());
            for (QLabel* label : labels)
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        }
        const QString text = QStringLiteral("<img src='%1'>").arg(m_picture);
        QLabel* caption = m_kit.window->ui()->透明标签20;
        const int lineHeight = caption->sizeHint().height();
        caption->setText(text);
        QCOMPARE(caption->sizeHint().height(), lineHeight);

        m_kit.window->AppendLog(text + QStringLiteral("\r\n"));
        QVERIFY(m_kit.window->ui()->编辑框5->toPlainText().contains(text));
        QTableWidget* grid = m_kit.window->ui()->高级表格1;
        grid->setRowCount(1);
        grid->setItem(0, 0, new QTableWidgetItem(text));
        QCOMPARE(grid->item(0, 0)->text(), text);
        grid->resizeRowToContents(0);
        QVERIFY(grid->rowHeight(0) < 200);
    }

    // Every tip made of a site's text shows it as the characters it is: the confirm window's
    // passenger, name and document boxes, a task's train with its start time, and the whole
    // text of a cut cell in the task list.
    void tipsArePlainText() {
        QVERIFY(m_kit.Open(ta::test::MinimalScenario(), true));
        const QString endless = QStringLiteral("<img src='/dev/zero'>");
        const QString local = QStringLiteral("<img src='%1'>").arg(m_picture);

        ta::ConfirmWindow confirm;
        ta::PassengerRecord p;
        p.passenger_name = endless.toStdString();
        p.passenger_type = "1";
        p.passenger_type_name = "成人";
        p.passenger_id_type_code = "1";
        p.passenger_id_type_name = local.toStdString();
        p.passenger_id_no = "<b>110101199001011237</b>";
        ta::ConfirmController controller(confirm, *m_kit.window, {p});
        Ui::ConfirmWindowForm* form = confirm.ui();
        form->组合框1->setCurrentIndex(0);
        for (QWidget* box :
             {static_cast<QWidget*>(form->组合框1), static_cast<QWidget*>(form->编辑框5),
              static_cast<QWidget*>(form->编辑框6)}) {
            QVERIFY(!box->toolTip().isEmpty());
            QVERIFY2(TipShows(box->toolTip()).contains(u'<'), qPrintable(box->toolTip()));
        }
        QCOMPARE(TipShows(form->组合框1->toolTip()), form->组合框1->currentText());
        QCOMPARE(TipShows(form->编辑框6->toolTip()), QStringLiteral("<b>110101199001011237</b>"));

        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        ta::TaskRow row{
            endless.toStdString(),
            {"北京南", "VNP"},
            {"上海虹桥", "AOH"},
            ta::test::Today(2),
            {ta::TaskPassenger{local.toStdString(), {"成人", "1"}, {"成人票", "1"}, {}, "x"}},
            {"二等座"}};
        row.startTime = "2026-01-07 18:00:00";
        auto* item = new QTreeWidgetItem(list);
        ta::WriteTaskRow(*item, row);
        QCOMPARE(TipShows(item->toolTip(0)),
                 endless + QStringLiteral(" (2026-01-07 18:00:00开始抢票)"));

        // A cut cell's whole text, through a real tip.
        m_kit.window->ui()->高级选择夹1->setCurrentIndex(1);
        m_kit.window->show();
        list->setColumnWidth(4, 20);
        const QRect cell = list->visualRect(list->model()->index(0, 4));
        QHelpEvent hover(QEvent::ToolTip, cell.center(),
                         list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &hover);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(TipShows(QToolTip::text()), local + QStringLiteral("(成人[1])"));
        QToolTip::hideText();
    }

private:
    guitest::SiteWindowKit m_kit;
    std::unique_ptr<ta::QueryController> m_query;
    QTemporaryDir m_dir;
    QString m_picture;
};

QTEST_MAIN(SiteTextTest)
#include "tst_sitetext.moc"
