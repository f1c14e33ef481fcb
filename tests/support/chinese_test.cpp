/*
 * Checks that the file dialogs opened through Services::files(), the default and system locales
 * and QCalendarWidget show Chinese texts and Chinese date order, while figures keep a "." decimal
 * point. Each dialog test arms a zero-delay single-shot timer before the blocking call. The timer
 * fires inside the dialog's modal loop, reads the widgets of QApplication::activeModalWidget() and
 * rejects the dialog, so the call returns an empty choice.
 */
#include "support/guard.h"
#include "support/services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

namespace kx {
namespace {

QString documentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder is used when Qt reports no documents location, or reports one that does not
    // exist on disk.
    return !docs.isEmpty() && QDir(docs).exists() ? docs : QDir::homePath();
}

// The desktop's own file dialog, as the program shows it: Qt's Chinese texts, the user's documents
// folder for a bare file name, the filter's files listed.
TEST(Chinese, FileDialogsSpeakChineseAndStartInTheDocumentsFolder)
{
    struct Seen { QString folder, file, accept, reject, filter; QStringList labels; };
    // seen is captured by reference, so the Seen passed in must outlive the dialog call that
    // follows. Any button whose role is not AcceptRole writes its text into reject.
    auto watch = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            seen.folder = d->directory().absolutePath();
            seen.file = d->selectedFiles().value(0);
            seen.filter = d->selectedNameFilter();
            auto* box = d->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                (box->buttonRole(b) == QDialogButtonBox::AcceptRole ? seen.accept : seen.reject) = b->text();
            for (QLabel* l : d->findChildren<QLabel*>())
                seen.labels << l->text();
            d->reject();
        });
    };
    Seen save;
    watch(save);
    // The file name has no folder, so the dialog must open in the documents folder with that name
    // already filled in. The call returns empty because the timer rejected the dialog.
    EXPECT_TRUE(Services::files().saveFile(QStringLiteral("保存"), QStringLiteral("导出.txt"), QStringLiteral("文本文件 (*.txt *.TXT)")).isEmpty());
    EXPECT_EQ(save.folder, QDir(documentsFolder()).absolutePath());
    EXPECT_EQ(save.file, QDir(documentsFolder()).absoluteFilePath(QStringLiteral("导出.txt")));
    EXPECT_EQ(save.filter, QStringLiteral("文本文件 (*.txt *.TXT)"));
    EXPECT_TRUE(save.accept.startsWith(QStringLiteral("保存"))) << save.accept.toStdString();
    EXPECT_EQ(save.reject, QStringLiteral("取消"));
    EXPECT_TRUE(save.labels.join('|').contains(QStringLiteral("文件名"))) << save.labels.join('|').toStdString();

    Seen open;
    watch(open);
    // An empty start name must also open in the documents folder.
    Services::files().openFile(QStringLiteral("打开"), QString(), QStringLiteral("EXCEL文件 (*.xls *.XLS)"));
    EXPECT_EQ(open.folder, QDir(documentsFolder()).absolutePath());
    EXPECT_TRUE(open.accept.startsWith(QStringLiteral("打开"))) << open.accept.toStdString();

    // An absolute path stays where it is.
    EXPECT_EQ(fileDialogStart(QStringLiteral("/tmp/a.kx")), QStringLiteral("/tmp/a.kx"));
}

// The file dialog's list dates its files in Chinese order whatever the session's language (under the
// C locale it wrote "5 Mar 2026"), and figures keep their decimal point.
TEST(Chinese, FileDialogDatesAreChineseAndFiguresKeepTheirPoint)
{
    // The model read below belongs to Qt's own dialog. Without it shown stays empty and the date
    // check fails.
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("a.kx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();
    // A fixed time, 5 March 2026 at 14:07, makes the listed date predictable: it must begin
    // "2026/3/5".
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    f.close();
    QString shown;
    QTimer::singleShot(0, [&shown, &dir] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto* model = d->findChild<QFileSystemModel*>();
        if (model) {
            const QString file = dir.filePath(QStringLiteral("a.kx"));
            (void)QTest::qWaitFor([&] { return !model->index(file, 3).data().toString().isEmpty(); }, 5000);
            shown = model->index(file, 3).data().toString();
        }
        d->reject();
    });
    Services::files().openFile(QStringLiteral("打开"), dir.filePath(QStringLiteral("a.kx")), QStringLiteral("帐套备份文件 (*.kx)"));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("2026/3/5"))) << shown.toStdString();
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral("."));
    EXPECT_EQ(QLocale::system().decimalPoint(), QStringLiteral("."));
    // With a "," group separator and "." point, 1234.5 at two decimals reads "1,234.50".
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), QStringLiteral("1,234.50"));
}

TEST(Chinese, TheCalendarNamesMonthsAndDaysInChinese)
{
    QCalendarWidget cal;
    // A December date makes the month button read 十二月. dayName(1) is Monday, expected as 周一.
    cal.setSelectedDate(QDate(2026, 12, 12));
    cal.show();
    QStringList texts;
    for (QToolButton* b : cal.findChildren<QToolButton*>())
        texts << b->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("十二月"))) << texts.join('|').toStdString();
    EXPECT_EQ(cal.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
}

} // namespace
} // namespace kx
