/*
 * Tests the reading of .xls workbooks by SheetReader and their export to comma-separated text
 * through TFormExeclToTxt. SheetReader::read turns a workbook into header columns and text rows,
 * or throws KxError with a message for the operator. sheetToCsvText turns a Sheet into CR LF-ended
 * lines. The form chains the two behind its buttons, and the ServiceDoubles fakes answer its file
 * and message dialogs. The fixture builds the main window before the form and frees them in
 * reverse order.
 */
#include "basicdata/exceltotext.h"
#include "xlsfile.h"

#include "app/frmmain.h"
#include "common/fakes.h"
#include "support/errors.h"
#include "support/gbk.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Defined after the form tests. It returns the KxError message of a failed read, or a fixed text
// when the read succeeds, so a comparison fails instead of throwing.
QString readError(const QString& path);

// Returns the whole file, or an empty array when the file cannot be opened, so a missing output
// compares unequal instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SheetReading, CellsComeAsTheOperatorSeesThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.xls");
    test::writeXls(path, {{QStringLiteral("编码"), QVariant(), QStringLiteral("单价")},
                          {QStringLiteral("A01 "), 13812345678.0, 2.5},
                          {QStringLiteral("螺栓,M8"), QVariant(), 0.1},
                          {QVariant(), QVariant(), QVariant()}});
    const Sheet s = SheetReader::read(path);
    // An empty header cell is named F plus its 1-based column. Large whole numbers come without
    // exponent or decimals and fractions as their short text, a trailing space is kept, and the
    // empty last row is dropped.
    EXPECT_EQ(s.columns, (QStringList{QStringLiteral("编码"), QStringLiteral("F2"), QStringLiteral("单价")}));
    ASSERT_EQ(s.rows.size(), 2);   // the empty last row is left out
    EXPECT_EQ(s.rows[0], (QStringList{QStringLiteral("A01 "), QStringLiteral("13812345678"), QStringLiteral("2.5")}));
    EXPECT_EQ(s.rows[1][2], QStringLiteral("0.1"));
}

TEST(SheetReading, MissingOrForeignFilesAreRefusedInWords)
{
    QTemporaryDir dir;
    EXPECT_THROW(SheetReader::read(dir.filePath("none.xls")), KxError);
    QFile f(dir.filePath("plain.xls"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("编码,名称\r\n");
    f.close();
    // Plain text named .xls is not a workbook and is refused the same way a missing file is.
    EXPECT_THROW(SheetReader::read(f.fileName()), KxError);
    // A newer workbook is named as such, with what to do about it.
    QFile x(dir.filePath("new.xlsx"));
    ASSERT_TRUE(x.open(QIODevice::WriteOnly));
    // A file opening as a newer workbook does, padded with zeros, gets its own message asking the
    // operator to save it as an Excel 97-2003 workbook.
    x.write(QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + QByteArray(200, '\0'));
    x.close();
    EXPECT_EQ(readError(x.fileName()),
              QStringLiteral("不能读取Excel 2007及以后版本的工作簿（.xlsx），请在Excel中另存为“Excel 97-2003 工作簿（*.xls）”后再选择：")
                  + x.fileName());
}

TEST(SheetReading, CsvTextTrimsCellsAndEndsEveryLine)
{
    Sheet s;
    s.columns = {QStringLiteral("编码"), QStringLiteral("名称")};
    s.rows = {{QStringLiteral("A01 "), QStringLiteral("螺栓")}, {QStringLiteral("a,b"), QString()}};
    // Cells are trimmed and a comma inside a cell is not quoted, so a,b becomes two fields. An
    // empty cell leaves a trailing comma, and each line ends in CR LF.
    EXPECT_EQ(sheetToCsvText(s), QStringLiteral("编码,名称\r\nA01,螺栓\r\na,b,\r\n"));
}

class ExcelToText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown deletes the form before the main window. form is null after a test whose form
        // freed itself, and deleting a null pointer does nothing.
        main = std::make_unique<TFrmMain>();
        form = new TFormExeclToTxt;
        file = form->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        ASSERT_TRUE(file);
    }
    void TearDown() override
    {
        delete form;
        main.reset();
    }
    test::ServiceDoubles services;
    QTemporaryDir dir;
    std::unique_ptr<TFrmMain> main;
    TFormExeclToTxt* form = nullptr;
    QLineEdit* file = nullptr;
};

// The window as it is drawn, and its open and close buttons.
TEST_F(ExcelToText, CaptionsAsTheWindowDrawsThem)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("FormExeclToTxt"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Execl文件转为文本文件（文本文件以逗号为分隔符号）"));
    for (const auto& [name, text] : {std::pair{"Label1", "EXECL文件名称："}, std::pair{"Label2", "文本文件内容："}}) {
        auto* l = form->findChild<QLabel*>(QLatin1String(name));
        ASSERT_TRUE(l) << name;
        EXPECT_EQ(l->text(), QString::fromUtf8(text));
    }
    for (const auto& [name, text] : {std::pair{"Button1", "打开EXECL文件"}, std::pair{"Button2", "导出为文本格式"},
                                     std::pair{"Button3", "关闭"}}) {
        auto* b = form->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(text));
    }
    EXPECT_TRUE(form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->isReadOnly());

    // The Open button copies the path the fake open dialog returns into Edit1.
    services.files->nextOpen = dir.filePath("goods.xls");
    form->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    EXPECT_EQ(file->text(), dir.filePath("goods.xls"));
    // 关闭 closes the window, which frees itself.
    QPointer<TFormExeclToTxt> watch(form);
    form->show();
    form->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    // Close schedules a deferred deletion. Sending the posted DeferredDelete events carries it
    // out, so the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    // form becomes null here, so TearDown does not delete the freed form a second time.
    form = watch.data();
}

TEST_F(ExcelToText, WritesTheSheetInTheSystemCodePage)
{
    const QString xls = dir.filePath("goods.xls");
    test::writeXls(xls, {{QStringLiteral("编码"), QStringLiteral("名称")}, {QStringLiteral("A01 "), QStringLiteral("螺栓")}});
    file->setText(xls);
    // The save name has no extension, so the text goes to out.txt, GBK-encoded. Memo1 shows the
    // same lines with plain line feeds.
    services.files->nextSave = dir.filePath("out");
    form->Button2Click();
    EXPECT_EQ(readAll(dir.filePath("out.txt")), gbk::encode(QStringLiteral("编码,名称\r\nA01,螺栓\r\n")));
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("成功导出")});
    EXPECT_EQ(form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(),
              QStringLiteral("编码,名称\nA01,螺栓\n"));

    // A name that already ends in .txt is kept as chosen.
    services.files->nextSave = dir.filePath("again.txt");
    form->Button2Click();
    EXPECT_TRUE(QFile::exists(dir.filePath("again.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("again.txt.txt")));

    // A character GBK has none for would be written as "?": such a text is written in UTF-8 instead.
    const QString rare = QStringLiteral("𠮷野家€");
    test::writeXls(xls, {{QStringLiteral("编码"), QStringLiteral("名称")}, {QStringLiteral("A02"), rare}});
    services.files->nextSave = dir.filePath("rare.txt");
    form->Button2Click();
    // Text GBK cannot hold is written as UTF-8 behind a UTF-8 byte order mark.
    EXPECT_EQ(readAll(dir.filePath("rare.txt")),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("编码,名称\r\nA02,%1\r\n").arg(rare).toUtf8());
}

TEST_F(ExcelToText, EmptyFileNameOrCancelledSaveWritesNothing)
{
    // With Edit1 empty, the error shows with an error icon before any file dialog is opened.
    form->Button2Click();
    ASSERT_EQ(services.messages->shown.size(), 1);
    EXPECT_EQ(services.messages->shown[0].text, QStringLiteral("没有选择Excel表！"));
    EXPECT_EQ(services.messages->shown[0].icon, BoxIcon::Error);
    EXPECT_TRUE(services.files->asked.isEmpty());

    services.messages->clear();
    const QString xls = dir.filePath("goods.xls");
    test::writeXls(xls, {{QStringLiteral("编码")}, {QStringLiteral("A01")}});
    file->setText(xls);
    form->Button2Click();   // the save dialog answers nothing
    EXPECT_TRUE(services.messages->shown.isEmpty());
    // A cancelled save shows no message and writes no .txt file.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.txt"}), QStringList());
}

// A workbook past the size the reader takes is refused in words that say so (the file is made that large
// without writing its bytes: a sparse tail of zeros after a valid workbook).
TEST_F(ExcelToText, AWorkbookTooLargeIsRefusedAsTooLarge)
{
    const QString xls = dir.filePath("big.xls");
    test::writeXls(xls, {{QStringLiteral("编码")}, {QStringLiteral("A01")}});
    QFile f(xls);
    // resize makes the file one byte longer than MaxFileBytes.
    ASSERT_TRUE(f.resize(SheetReader::MaxFileBytes + 1));
    file->setText(xls);
    services.files->nextSave = dir.filePath("out");
    // The button is clicked rather than its handler called, so its connection to the export is
    // checked as well.
    form->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    EXPECT_EQ(services.messages->texts(),
              QStringList{QStringLiteral("Excel文件太大（65MB），不能超过64MB：") + xls});
    // The refusal comes before anything is written.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.txt")));
}

namespace {

QString readError(const QString& path)
{
    try {
        SheetReader::read(path);
    } catch (const KxError& e) {
        return e.message();
    }
    return QStringLiteral("<read without error>");
}

} // namespace

TEST(SheetReading, DamagedSheetIsAnErrorNamingTheFirstCellNotRead)
{
    QTemporaryDir dir;
    QList<QVariantList> rows{{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("金额")}};
    // 800 data rows under the header, so the row named 货品99 is row 101 of the sheet.
    for (int i = 0; i < 800; ++i)
        rows << QVariantList{double(i), QStringLiteral("货品%1").arg(i), i * 1.5};
    const QString good = dir.filePath("good.xls");
    test::writeXls(good, rows);
    EXPECT_EQ(SheetReader::read(good).rows.size(), 800);
    const QByteArray whole = readAll(good);
    auto damaged = [&](const QByteArray& bytes) {
        const QString p = dir.filePath("bad.xls");
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return readError(p);
    };

    // The record of the name in row 101 claims more bytes than a record may hold: the number in its first
    // column was the last cell read.
    QByteArray bytes = whole;
    // Searches the file for the name's UTF-16 code units in host byte order: 8 bytes for its 4
    // characters.
    const qsizetype text = bytes.indexOf(QByteArray(reinterpret_cast<const char*>(QStringLiteral("货品99").utf16()), 8));
    ASSERT_GT(text, 0);
    bytes[text - 13 + 2] = char(0xFF);
    bytes[text - 13 + 3] = char(0xFF);
    // The message names row 101, column 2, the cell in the spoiled record and so the first cell
    // not read.
    EXPECT_EQ(damaged(bytes), QStringLiteral("Excel文件已损坏，第101行第2列的单元格无法读取：") + dir.filePath("bad.xls"));

    // 2 KB of noise anywhere in the sheet.
    for (int offset : {3000, 10000, 20000, 30000}) {
        // Fixed seeds give the same noisy file on every run. Wherever the noise lands, the read
        // must fail with either the damaged-cell message or the general read-failure message; a
        // successful read returns readError's fixed text, which matches neither.
        for (quint32 seed : {1u, 2u, 3u}) {
            QByteArray noisy = whole;
            QRandomGenerator rng(seed);
            for (int i = 0; i < 2048; ++i)
                noisy[offset + i] = char(rng.generate());
            const QString msg = damaged(noisy);
            EXPECT_TRUE(msg.contains(QRegularExpression(QStringLiteral("^Excel文件已损坏，第\\d+行第\\d+列的单元格无法读取："))) ||
                        msg.startsWith(QStringLiteral("无法读取Excel文件：")))
                << "offset " << offset << " seed " << seed << ": " << msg.toStdString();
        }
    }
}
