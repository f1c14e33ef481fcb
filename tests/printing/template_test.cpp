/*
 * Checks the text form of report templates. A template holding every band kind and item kind must
 * survive a save and load unchanged, and saving it again must give identical bytes. Damaged,
 * foreign, newer and missing files must raise a KxError whose message names both the fault and the
 * file, and the failed load must leave the loaded layout as it was. Each shipped template file
 * must equal, byte for byte, what its generator produces.
 */
#include "fixture.h"
#include "kxpaths.h"
#include "printing/defaulttemplates.h"
#include "support/errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace kx::printing;

namespace {

// Builds one band of each kind in print order, so bands[0] is the report title and bands[6] the
// summary. The title holds a text item and an image item, and the summary holds a field item and a
// line item. Only the detail band names a data set, and only the two group bands name a group
// field.
ReportTemplate everyKind()
{
    ReportTemplate t;
    t.title = "测试";
    t.page.paper = "Custom";
    t.page.width = 100;
    t.page.height = 80;
    t.page.landscape = true;
    t.page.margins = QMarginsF(5, 6, 7, 8);
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::ColumnHeader, BandKind::GroupHeader,
                       BandKind::Detail, BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter}) {
        ReportBand b;
        b.kind = k;
        b.height = 7.25;
        b.dataSet = k == BandKind::Detail ? "明细表" : "";
        b.groupField = k == BandKind::GroupHeader || k == BandKind::GroupFooter ? "AREA" : "";
        t.bands << b;
    }
    ReportItem text;
    // Mixes a bracketed reference with doubled brackets, so both forms must come back unchanged
    // from the round trip.
    text.text = "合计：[金额合计] [[原样]]";
    text.rect = QRectF(1.5, 0.25, 40, 6);
    text.align = Qt::AlignRight | Qt::AlignBottom;
    text.font.bold = true;
    text.font.size = 11.5;
    text.border = true;
    text.wrap = true;
    ReportItem field;
    field.kind = ItemKind::Field;
    field.dataSet = "明细表";
    field.field = "AMT";
    field.format = "##,###.00;-##,###.00;#;#";
    field.aggregate = "sum";
    field.rect = QRectF(50, 0, 20, 6);
    ReportItem line;
    line.kind = ItemKind::Line;
    line.rect = QRectF(0, 6, 80, 0);
    line.penWidth = 0.5;
    ReportItem image;
    image.kind = ItemKind::Image;
    image.rect = QRectF(0, 0, 10, 10);
    // The explicit length keeps the bytes after the embedded zero, which a plain C string
    // constructor would stop at.
    image.image = QByteArray("\x89PNG\r\n\x1a\n\0binary", 16);
    t.bands[0].items << text << image;
    t.bands[6].items << field << line;
    return t;
}

} // namespace

TEST(ReportTemplate, TextRoundTripKeepsEveryProperty)
{
    const ReportTemplate t = everyKind();
    const QByteArray text = t.toText();
    EXPECT_EQ(ReportTemplate::fromText(text), t);
    // Stable output: saving what was loaded gives the same bytes.
    EXPECT_EQ(ReportTemplate::fromText(text).toText(), text);
    EXPECT_TRUE(text.contains("\"version\": 1"));
}

TEST(ReportTemplate, DamagedOrMissingFilesGiveAMessage)
{
    QTemporaryDir dir;
    const QByteArray good = everyKind().toText();
    struct Case { const char* name; QByteArray bytes; const char* message; };
    QByteArray future = good;
    // Each mutation below edits the exact text that toText writes for everyKind. If that text
    // changes, replace does nothing, the file loads, and the case fails as loaded.
    future.replace("\"version\": 1", "\"version\": 99");
    QByteArray badRect = good;
    badRect.replace("\"rect\": \"1.5 0.25 40 6\"", "\"rect\": \"1.5 x 40\"");
    QByteArray badBand = good;
    badBand.replace("\"kind\": \"summary\"", "\"kind\": \"sidebar\"");
    const Case cases[] = {
        {"truncated", good.left(good.size() / 2), "打印模板格式不正确"},
        {"foreign", "{\"bands\": []}", "不是本系统的报表模板"},
        {"future", future, "版本 99"},
        {"rect", badRect, "项目位置"},
        {"band", badBand, "sidebar"},
        {"binary", QByteArray("\xff\xfe\x00\x01", 4), "打印模板格式不正确"},
    };
    // The component already holds everyKind before any load, so the check after each case can see
    // whether a failed load touched it.
    Report report;
    report.layout() = everyKind();
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".apt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        try {
            report.loadFromFile(path);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const kx::KxError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(path)) << c.name << ": the message names the file";
        }
        // A failed load leaves the component's layout as it was.
        EXPECT_EQ(report.layout(), everyKind()) << c.name;
    }
    try {
        report.loadFromFile(dir.filePath("STOREXSCKM.apt"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const kx::KxError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("打印模板文件不存在："))) << e.what();
    }
    // The designer starts a missing template afresh, to be saved under its name.
    report.loadForDesign(dir.filePath("STOREXSCKM.apt"));
    EXPECT_TRUE(report.layout().isEmpty());
    EXPECT_EQ(report.templatePath(), dir.filePath("STOREXSCKM.apt"));
    // future.apt is still in the folder from the loop above, so this shows that loadForDesign
    // forgives only a missing file and still throws on a damaged one.
    EXPECT_THROW(report.loadForDesign(dir.filePath("future.apt")), kx::KxError);
}

TEST(ReportTemplate, ShippedTemplatesMatchTheirGenerator)
{
    const QDir shipped(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report"));
    QStringList expected;
    for (const DefaultTemplate& t : defaultTemplates()) {
        expected << t.fileName;
        QFile f(shipped.filePath(t.fileName));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << t.fileName.toStdString();
        // Compared byte for byte, so even a change of spacing or key order in toText makes every
        // shipped file differ.
        EXPECT_EQ(f.readAll(), t.layout.toText())
            << t.fileName.toStdString() << " differs from its generator: build the kx_templates target";
    }
    EXPECT_EQ(expected.size(), 24);   // eighteen bill kinds and six master-data templates
    // Every .apt file in the folder must load, including any that has no generator entry.
    for (const QString& name : shipped.entryList({"*.apt"}, QDir::Files))
        EXPECT_NO_THROW(ReportTemplate::load(shipped.filePath(name))) << name.toStdString();
}
