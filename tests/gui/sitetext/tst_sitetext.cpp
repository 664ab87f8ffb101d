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
#include <QTimer>
#include <QtTest>

#include <memory>

#include "QueryTestSupport.h"
#include "app/query/ConfirmWindow.h"
#include "app/query/QueryController.h"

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

private:
    guitest::SiteWindowKit m_kit;
    std::unique_ptr<ta::QueryController> m_query;
    QTemporaryDir m_dir;
    QString m_picture;
};

QTEST_MAIN(SiteTextTest)
#include "tst_sitetext.moc"
