/*
 * Drives the report windows and adapters through their public actions. It covers the preview
 * dialog's paging, zoom, spreadsheet and PDF export and printing; the designer model and designer
 * dialog editing and saving a template; the data set adapter feeding rows to a render; and the
 * spreadsheet writer's size limits. Each test gets fresh service doubles and a temporary folder
 * from the fixture. The doubles answer the save dialog and the message boxes, so a test sets the
 * next file name or answer before it triggers the action that asks.
 */
#include "fixture.h"
#include "kxpaths.h"

#include "common/fakes.h"
#include "data/dataset.h"
#include "printing/datasetsource.h"
#include "printing/designerdialog.h"
#include "printing/previewdialog.h"
#include "support/biffwriter.h"
#include "support/errors.h"
#include "support/sheetreader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTimer>
#include <QTreeWidget>

using namespace kx::printing;
using namespace kx::printing::test;

namespace {

// Gives the path of a template as kept in the source data folder; a test that writes to the file
// copies it into the temporary folder first.
QString shipped(const QString& name)
{
    return QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report/") + name;
}

class ReportWindows : public ::testing::Test {
protected:
    // Declared before dir, so the doubles are built first and destroyed last.
    kx::test::ServiceDoubles services;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportWindows, PreviewPagesZoomsAndExports)
{
    Report report;
    report.loadFromFile(shipped("STOREXSCKM.apt"));
    // Seventy lines spread the bill over at least three pages, which the paging checks below need.
    fillSalesDelivery(report, 70);
    PreviewDialog preview(&report);
    const int pages = preview.pageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(preview.zoom(), 100);
    EXPECT_EQ(preview.findChild<QLabel*>("labelPage")->text(), QString("第 1 / %1 页").arg(pages));
    EXPECT_FALSE(preview.action("actionPrior")->isEnabled());

    preview.action("actionNext")->trigger();
    EXPECT_EQ(preview.currentPage(), 1);
    preview.action("actionLast")->trigger();
    EXPECT_EQ(preview.currentPage(), pages - 1);
    EXPECT_FALSE(preview.action("actionNext")->isEnabled());
    preview.action("actionNext")->trigger();   // stays on the last page
    EXPECT_EQ(preview.currentPage(), pages - 1);
    preview.action("actionPrior")->trigger();
    EXPECT_EQ(preview.currentPage(), pages - 2);
    preview.action("actionFirst")->trigger();
    EXPECT_EQ(preview.currentPage(), 0);

    const int width100 = preview.findChild<QLabel*>("PreviewPage")->width();
    // Zoom moves in steps of 25: in to 125, then out twice to 75, and the rendered page label
    // grows with it.
    preview.action("actionZoomIn")->trigger();
    EXPECT_EQ(preview.zoom(), 125);
    EXPECT_GT(preview.findChild<QLabel*>("PreviewPage")->width(), width100);
    preview.action("actionZoomOut")->trigger();
    preview.action("actionZoomOut")->trigger();
    EXPECT_EQ(preview.zoom(), 75);

    // Export to Excel: the rendered rows (header once, 70 lines, totals, words).
    services.files->nextSave = dir.filePath("bill.xls");
    preview.action("actionExportExcel")->trigger();
    QFile xls(dir.filePath("bill.xls"));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    const QByteArray sheet = xls.readAll();
    // The raw bytes must hold a numeric cell record for row 1, column 6 with the value 12.5, so
    // that figure was written as a number and not as text.
    EXPECT_TRUE(sheet.contains(kx::BiffWriter::numberRecord(1, 6, 12.5))) << "figures go as numbers";
    const kx::Sheet read = kx::SheetReader::read(dir.filePath("bill.xls"));
    ASSERT_GE(read.columns.size(), 7);
    EXPECT_EQ(read.columns[2], QStringLiteral("货品名称"));
    // SheetReader takes the first sheet row as column names, so rows[0] is the first bill line and
    // rows[69] the seventieth, whose first cell is its line number.
    ASSERT_GE(read.rows.size(), 70);
    EXPECT_EQ(read.rows[0][2], QStringLiteral("不锈钢螺丝 M3"));
    EXPECT_EQ(read.rows[69][0], QStringLiteral("70")) << "every line";
    for (const QStringList& row : read.rows)
        EXPECT_FALSE(row.contains(QStringLiteral("货品名称"))) << "the header once";

    // Save writes the PDF; a cancelled dialog writes nothing.
    services.files->nextSave = dir.filePath("bill.pdf");
    preview.action("actionSave")->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath("bill.pdf")));
    // An empty name is how the double answers a cancelled save dialog; neither a file nor a
    // message box should follow.
    services.files->nextSave.clear();
    preview.action("actionExportExcel")->trigger();
    EXPECT_TRUE(services.messages->shown.isEmpty());

    // Printing the current page prints that page alone; printing all prints every page.
    preview.action("actionLast")->trigger();
    for (bool currentOnly : {true, false}) {
        const QString pdf = dir.filePath(currentOnly ? "page.pdf" : "all.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        ASSERT_TRUE(preview.printTo(printer, currentOnly));
        const QByteArray info = poppler("pdfinfo", {pdf});
        // Reads the number that follows Pages: in the pdfinfo output, up to the end of that line.
        const int printed = QString::fromUtf8(info).section("Pages:", 1).section('\n', 0, 0).trimmed().toInt();
        EXPECT_EQ(printed, currentOnly ? 1 : pages);
        if (currentOnly) {
            const QString text = QString::fromUtf8(poppler("pdftotext", {pdf, "-"}));
            EXPECT_TRUE(text.contains(QStringLiteral("签收"))) << "the last page was printed";
        }
    }
}

TEST_F(ReportWindows, PreviewOpensModallyAndCloses)
{
    Report report;
    report.loadFromFile(shipped("FormGOODS.apt"));
    bool seen = false;
    // A zero-delay timer runs only after preview() has entered the dialog's modal loop, so it can
    // find the dialog as the active modal widget and close it. Without that close, preview() would
    // not return.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<PreviewDialog*>(QApplication::activeModalWidget());
        seen = dlg != nullptr;
        if (dlg)
            dlg->action("actionClose")->trigger();
    });
    report.preview();
    EXPECT_TRUE(seen);
}

TEST_F(ReportWindows, DesignerModelEditsAndSavesATemplate)
{
    Report report;
    report.addDataSet("客户表", rows({"CODE", "NAME", "PHONE"}, {{"C001", "华南五金", "020-1"}}));
    const QString path = dir.filePath("FormClient.apt");
    report.loadForDesign(path);   // a missing template starts empty
    DesignerModel model(&report);
    // Band indices shift because bands are kept in print order. Detail starts at 0; the title is
    // placed before it and moves it to 1; the summary lands after it at 2. The detail variable is
    // not read again after the shift.
    const int detail = model.addBand(BandKind::Detail, 6);
    // With a single data set registered, a new detail band is bound to it.
    EXPECT_EQ(report.layout().bands[detail].dataSet, "客户表");
    const int title = model.addBand(BandKind::ReportTitle, 12);
    EXPECT_EQ(title, 0) << "bands keep their print order";
    const int summary = model.addBand(BandKind::Summary, 6);
    EXPECT_EQ(summary, 2);

    const int name = model.addField(1, "客户表", "NAME", QRectF(20, 0, 40, 6));
    EXPECT_TRUE(report.layout().bands[1].items[name].dataSet.isEmpty()) << "a detail cell reads its own rows";
    const int heading = model.addItem(0, ItemKind::Text, QRectF(0, 0, 100, 10));
    model.setText(0, heading, "客户资料 [date]");
    // The rect starts at x 20. Moving by -50 would put x at -30, which is held at 0, while y moves
    // from 0 to 2.
    model.moveItem(1, name, -50, 2);   // never beyond the band's corner
    EXPECT_EQ(report.layout().bands[1].items[name].rect, QRectF(0, 2, 40, 6));
    model.setItemRect(1, name, QRectF(5, 0, 50, 6));
    model.setFormat(1, name, "@");
    model.setFont(1, name, ItemFont{"Noto Serif CJK SC", 12, true, false});
    model.setAlign(1, name, Qt::AlignRight | Qt::AlignVCenter);
    // On the summary band the field keeps its data set, unlike the detail cell above, so the count
    // aggregate knows which rows to count.
    const int count = model.addField(2, "客户表", "CODE", QRectF(0, 0, 30, 6));
    EXPECT_EQ(report.layout().bands[2].items[count].dataSet, "客户表");
    model.setAggregate(2, count, "count");
    EXPECT_TRUE(model.isModified());

    model.save();
    EXPECT_FALSE(model.isModified());
    Report reloaded;
    reloaded.loadFromFile(path);
    EXPECT_EQ(reloaded.layout(), report.layout());
    reloaded.addDataSet("客户表", rows({"CODE", "NAME"}, {{"C001", "华南五金"}, {"C002", "华东机电"}}));
    // The reloaded template renders against two rows. It prints the heading with [date] replaced,
    // one name per detail row, and the summary count 2.
    const QStringList texts = reloaded.render()->pageTexts(0);
    EXPECT_EQ(texts, QStringList({"客户资料 2026-12-12", "华南五金", "华东机电", "2"}));
}

TEST_F(ReportWindows, DesignerWindowPlacesFieldsEditsPropertiesAndSaves)
{
    QFile::copy(shipped("FormClient.apt"), dir.filePath("FormClient.apt"));
    Report report;
    report.addDataSet("客户表", rows({"CODE", "NAME", "PHONE"}, {}));
    report.loadForDesign(dir.filePath("FormClient.apt"));
    const ReportTemplate before = report.layout();
    DesignerDialog dlg(&report);

    // The field list shows one top entry per data set, with its fields as children in declared
    // order, so child 2 is PHONE.
    auto* fields = dlg.findChild<QTreeWidget*>("fieldList");
    ASSERT_EQ(fields->topLevelItemCount(), 1);
    EXPECT_EQ(fields->topLevelItem(0)->text(0), "客户表");
    ASSERT_EQ(fields->topLevelItem(0)->childCount(), 3);

    // Place PHONE on the detail band by double-clicking it in the field list.
    int detail = -1;
    // If there are several detail bands, the last one is taken.
    for (int i = 0; i < report.layout().bands.size(); ++i)
        if (report.layout().bands[i].kind == BandKind::Detail)
            detail = i;
    ASSERT_GE(detail, 0);
    // Selecting the band with no item (-1) makes that band the target of the double-click.
    dlg.select(detail, -1);
    const int itemsBefore = int(report.layout().bands[detail].items.size());
    Q_EMIT fields->itemDoubleClicked(fields->topLevelItem(0)->child(2), 0);
    ASSERT_EQ(report.layout().bands[detail].items.size(), itemsBefore + 1);
    EXPECT_EQ(dlg.selectedItem(), itemsBefore);
    EXPECT_EQ(report.layout().bands[detail].items.last().field, "PHONE");

    // The property panel edits the selected item.
    auto* format = dlg.findChild<QLineEdit*>("editFormat");
    format->setText("0000");
    // The format edit applies only on editingFinished, while the width spin box applies on each
    // value change.
    Q_EMIT format->editingFinished();
    EXPECT_EQ(report.layout().bands[detail].items.last().format, "0000");
    dlg.findChild<QDoubleSpinBox*>("spinW")->setValue(33);
    EXPECT_EQ(report.layout().bands[detail].items.last().rect.width(), 33);

    // Closing unsaved asks; No leaves the file as it was.
    services.messages->answers.enqueue(kx::BoxAnswer::No);
    // The queued No answers the save prompt that reject raises for a modified template.
    dlg.reject();
    ASSERT_EQ(services.messages->shown.size(), 1);
    EXPECT_EQ(services.messages->shown[0].text, QStringLiteral("打印模板已经修改，是否保存？"));
    EXPECT_EQ(ReportTemplate::load(dir.filePath("FormClient.apt")), before);

    // Save writes the edited template.
    dlg.findChild<QAction*>("actionSave")->trigger();
    EXPECT_TRUE(dlg.saved());
    EXPECT_EQ(ReportTemplate::load(dir.filePath("FormClient.apt")), report.layout());
}

TEST_F(ReportWindows, DataSetRowsPrintThroughTheAdapter)
{
    kx::DataSet ds;
    ds.addField("CODE", kx::FieldType::String);
    ds.addField("AMT", kx::FieldType::Float);
    Report report;
    report.addDataSet("单据从表", reportSource(&ds));
    ReportTemplate t;
    ReportBand det;
    det.dataSet = "单据从表";
    ReportItem code;
    code.kind = ItemKind::Field;
    // Lowercase against the CODE column; the A1 printed below shows that the adapter's field
    // lookup ignores case.
    code.field = "code";
    code.rect = QRectF(0, 0, 20, 5);
    ReportItem amt = code;
    amt.field = "AMT";
    amt.format = "0.00";
    amt.rect = QRectF(20, 0, 20, 5);
    det.items << code << amt;
    ReportBand sum;
    sum.kind = BandKind::Summary;
    ReportItem total = amt;
    total.aggregate = "sum";
    sum.items << total;
    t.bands << det << sum;
    report.setLayout(t);

    // Closed: the bands print without rows.
    EXPECT_EQ(report.render()->pageTexts(0), QStringList({"0.00"}));
    ds.open();
    for (const auto& [c, a] : {std::pair{"A1", 1.5}, std::pair{"A2", 2.25}}) {
        ds.append();
        ds.setValue("CODE", c);
        ds.setValue("AMT", a);
        ds.post();
    }
    // Rows print in order, with AMT through the 0.00 format, and the summary sums 1.5 + 2.25 =
    // 3.75.
    EXPECT_EQ(report.render()->pageTexts(0), QStringList({"A1", "1.50", "A2", "2.25", "3.75"}));
    // After rendering, the adapter reports the same current row as the data set itself.
    EXPECT_EQ(report.dataSet("单据从表")->currentRow(), ds.currentRow());
}

TEST_F(ReportWindows, SpreadsheetExportRefusesMoreRowsOrColumnsThanTheFormatHolds)
{
    const QString path = dir.filePath("big.xls");
    // A row of MaxColumns + 1 empty cells, with x in the last one, makes the only row one column
    // too wide.
    QStringList wide(kx::BiffWriter::MaxColumns + 1);
    wide.last() = "x";
    const struct {
        QList<QStringList> rows;
        const char* said;
    } cases[] = {{QList<QStringList>(kx::BiffWriter::MaxRows + 1, QStringList{"x"}), "65536 行"},
                 {{wide}, "257 列，超过了 Excel 文件的最大列数 256 列"}};
    for (const auto& c : cases) {
        try {
            writeSpreadsheet(path, c.rows);
            ADD_FAILURE() << "exported";
        } catch (const kx::KxError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.said))) << e.what();
        }
        // A refused export leaves no partial file behind.
        EXPECT_FALSE(QFile::exists(path)) << "nothing written";
    }
    // The largest sheet that fits: MaxRows rows, the last of them MaxColumns wide with y in its
    // final cell.
    QList<QStringList> fits(kx::BiffWriter::MaxRows, QStringList{"x"});
    wide.removeLast();
    wide.last() = "y";
    fits.last() = wide;
    writeSpreadsheet(path, fits);
    const kx::Sheet back = kx::SheetReader::read(path);
    // One row fewer comes back because the reader takes the first row as column names.
    ASSERT_EQ(back.rows.size(), kx::BiffWriter::MaxRows - 1);
    EXPECT_EQ(back.rows.last().value(kx::BiffWriter::MaxColumns - 1), QStringLiteral("y"));
}
