// A bill and a report printed on the demo account set as the operator prints them: the window's print
// button, the preview's 打印, and in the print dialog 打印到文件(PDF) with the file chosen through "...".
// The PDF's text, as a reader extracts it, holds the names, captions and dates printed, not the radicals
// the fonts draw some of them with.
#include "demowindows.h"
#include "kxpaths.h"

#include "documents/formdoubletableroot.h"
#include "printing/previewdialog.h"
#include "reports/reportwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

namespace kx::test {

namespace {

class PrintRoad : public DemoMenuTest {
protected:
    // The administrator logged in with his rights applied to the windows, as the login leaves him.
    void SetUp() override
    {
        openDemo(GetParam());
        logInRights();
        ASSERT_NO_FATAL_FAILURE(showMain());
        services.messages->clear();
    }
    void TearDown() override
    {
        logOutRights();
        closeDemo();
    }

    // Clicks the window's print button and, in the preview it opens, prints to the PDF file `pdf`.
    // Returns what went wrong on the way, empty when the file was printed.
    QString printToPdf(QAbstractButton* printButton, const QString& pdf)
    {
        QString failure = QStringLiteral("no preview opened");
        services.files->nextSave = pdf;
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<printing::PreviewDialog*>(QApplication::activeModalWidget());
            if (!preview)
                return;
            failure = QStringLiteral("no print dialog opened");
            QTimer::singleShot(0, [&] {
                if (auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
                    failure = printToFile(*dlg);
            });
            preview->action(QStringLiteral("actionPrint"))->trigger();
            preview->action(QStringLiteral("actionClose"))->trigger();
        });
        printButton->click();
        return failure;
    }

    // In the print dialog: "..." for the file (the list's last entry, 打印到文件(PDF), is chosen with it),
    // then 打印. A file dialog other than the program's (the toolkit's own) is turned down.
    static QString printToFile(QPrintDialog& dlg)
    {
        auto* browse = dlg.findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
        auto* printers = dlg.findChild<QComboBox*>(QStringLiteral("printers"));
        QPushButton* print = nullptr;
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("打印(&P)"))
                print = b;
        if (!browse || !printers || !print) {
            dlg.reject();
            return QStringLiteral("the print dialog has no file to print to");
        }
        QString failure;
        QTimer::singleShot(0, [&] {
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()); other && other != &dlg) {
                failure = QStringLiteral("the toolkit's own file dialog opened");
                other->reject();
            }
        });
        browse->click();
        if (failure.isEmpty() && printers->currentText() != QStringLiteral("打印到文件(PDF)"))
            failure = QStringLiteral("printer ") + printers->currentText();
        if (!failure.isEmpty()) {
            dlg.reject();
            return failure;
        }
        print->click();
        return {};
    }

    // The PDF's text as pdftotext (poppler-utils, installed by scripts/deps.sh) extracts it: nothing folded.
    static QString pdfText(const QString& pdf)
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (exe.isEmpty())
            return QStringLiteral("<pdftotext missing: run scripts/deps.sh>");
        QProcess p;
        p.start(exe, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("<no text>");
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    static void expectNoRadicals(const QString& text)
    {
        for (QChar c : text)
            EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << "radical U+" << std::hex << int(c.unicode());
    }

    QTemporaryDir out;
};

} // namespace

TEST_P(PrintRoad, APurchaseReceiptPrintedToAPdfFileReadsAsPrinted)
{
    auto* w = menu<documents::TFormDoubleTableROOT>("N50");
    ASSERT_TRUE(w);
    ASSERT_GT(w->qryMaster->recordCount(), 0) << "the demo's receipts of the period";
    const QString billId = w->qryMaster->value("BILLID").toString();
    const QString vendor = db().scalar(QStringLiteral("SELECT V.NAME FROM STORECGRKM M JOIN VENDOR V ON V.VENDORID = M.VENDORID "
                                                      "WHERE M.BILLID = ?"),
                                       {billId})
                               .toString()
                               .trimmed();
    ASSERT_FALSE(vendor.isEmpty());
    const QString pdf = out.filePath(QStringLiteral("receipt.pdf"));
    const QString failure = printToPdf(w->findChild<QToolButton*>(QStringLiteral("ToolButtonPRINT")), pdf);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(services.files->asked.last(), QStringLiteral("打印到文件"));
    const QString text = pdfText(pdf);
    const QString words = QString(text).remove(QLatin1Char(' '));
    for (const QString& word : {vendor, QStringLiteral("金额大写"), QStringLiteral("日期")})
        EXPECT_TRUE(words.contains(QString(word).remove(QLatin1Char(' ')))) << word.toStdString() << "\n" << text.toStdString();
    expectNoRadicals(text);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
    w->DBOperation1->NeedSaveFlag = false;
    w->close();
}

TEST_P(PrintRoad, TheStockLedgerPrintedToAPdfFileReadsAsPrinted)
{
    // The templates the build assembles beside the program.
    reports::TReportWindow::setTemplateFolder(QStringLiteral(KX_BUILD_DATA_DIR "/KxErp3000/Report"));
    auto* w = menu<reports::TReportWindow>("N84");
    ASSERT_TRUE(w);
    w->findChild<QToolButton*>(QStringLiteral("ToolButton5"))->click();
    const QString pdf = out.filePath(QStringLiteral("ledger.pdf"));
    const QString failure = printToPdf(w->findChild<QToolButton*>(QStringLiteral("ToolButton8")), pdf);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QString text = pdfText(pdf);
    const QString words = QString(text).remove(QLatin1Char(' '));
    for (const char* word : {"库存明细表", "开单日期", "期初结存", "金额", "打印日期"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(word))) << word << "\n" << text.left(2000).toStdString();
    expectNoRadicals(text);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
    w->close();
    reports::TReportWindow::setTemplateFolder({});
}

INSTANTIATE_ENGINES(PrintRoad);

} // namespace kx::test
