/*
 * Tests the list exporters: compound-file xls, tab-separated text, HTML and SYLK. Also tests the
 * export flow that asks the fake file service for a path, confirms before replacing an existing
 * file and picks a writer. Test data comes from smallModel, which gives three columns per row (ID
 * r+5, name 货品r, price 12.5), and from generated, which streams millions-scale row counts without
 * storing items. layout supplies Chinese captions with PRICE hidden or shown. Results are checked
 * byte for byte, by reading them back with the program's own SheetReader, or with an external
 * Python reader run through QProcess.
 */
#include "app/listexport.h"
#include "common/fakes.h"
#include "support/biffstream.h"
#include "support/biffwriter.h"
#include "support/errors.h"
#include "support/gbk.h"
#include "support/sheetreader.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>

using namespace kx;
using kx::test::ServiceDoubles;

namespace {

// Spaces are stripped so that expected byte heads can be written in readable groups.
QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

// Two fields: an integer code and a name.
std::unique_ptr<QStandardItemModel> smallModel(int rows)
{
    // Row r gets ID r+5 as an integer, the name 货品r and the price 12.5. Row 0 is therefore 5, 货品0,
    // 12.5.
    auto m = std::make_unique<QStandardItemModel>(0, 3);
    m->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("PRICE")});
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem*> items;
        auto* id = new QStandardItem;
        id->setData(qlonglong(r + 5), Qt::EditRole);
        auto* name = new QStandardItem(QStringLiteral("货品%1").arg(r));
        auto* price = new QStandardItem;
        price->setData(12.5, Qt::EditRole);
        items << id << name << price;
        m->appendRow(items);
    }
    return m;
}

// The PRICE column's visibility is the only thing that varies. The xls writer still writes it when
// hidden, while the text writer leaves it out.
ListColumns layout(bool priceVisible)
{
    ListColumns c;
    c.append({QStringLiteral("ID"), QStringLiteral("编号")});
    c.append({QStringLiteral("NAME"), QStringLiteral("名称")});
    ListColumn p{QStringLiteral("PRICE"), QStringLiteral("单价")};
    p.visible = priceVisible;
    c.append(p);
    return c;
}

// Writes into an in-memory buffer and returns the bytes. Errors thrown by writeListXls pass
// through to the caller.
QByteArray xls(QAbstractItemModel* m, const ListColumns& cols, bool captions = true)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    writeListXls(b, captions, m, cols);
    return out;
}

// A file that cannot be opened reads as the marker text, so no expected head or content can match
// it.
QByteArray readAll(const QString& f)
{
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The lambda captures i by value and is mutable, so each pull returns the next integer 0, 1, 2,
// and so on. It returns false once rows have been produced, which ends the source without holding
// any rows in memory.
std::unique_ptr<RowStoreModel> generated(int rows)
{
    auto m = std::make_unique<RowStoreModel>();
    int i = 0;
    m->setSource(std::make_unique<FunctionRowSource>(
        QStringList{QStringLiteral("N")}, QList<QMetaType::Type>{QMetaType::LongLong}, [i, rows](QVariantList& r) mutable {
            if (i >= rows)
                return false;
            r = {qlonglong(i++)};
            return true;
        }));
    return m;
}

} // namespace

TEST(ListXls, CaptionsThenCellsRowByRow)
{
    ListColumns cols;
    cols.append({QStringLiteral("ID"), QStringLiteral("编号")});
    cols.append({QStringLiteral("NAME"), QStringLiteral("名称")});
    auto m = smallModel(1);
    // Only the workbook stream inside the compound file is searched, so the record bytes can be
    // found directly.
    const QByteArray stream = biff::workbookStream(xls(m.get(), cols));
    // (0,0) 编号, (0,1) 名称, (1,0) RK 5, (1,1) 货品0: the texts by their place in the shared strings.
    qsizetype at = 0;
    // Each expected record must appear after the previous one, which checks the writing order: the
    // caption row first, then each row's cells left to right.
    for (const QByteArray& cell : {BiffWriter::labelRecord(0, 0, 0), BiffWriter::labelRecord(0, 1, 1), BiffWriter::rkRecord(1, 0, 5),
                                   BiffWriter::labelRecord(1, 1, 2)}) {
        // The search starts at the last match. EXPECT_GT fails on a miss (-1) and also if a record
        // lies at or before the previous one.
        const qsizetype found = stream.indexOf(cell, at);
        EXPECT_GT(found, at) << cell.toHex(' ').toStdString();
        // std::max keeps the position unchanged after a miss, so later lookups still search
        // forward.
        at = std::max(at, found);
    }
}

TEST(ListXls, EmptyListIsItsCaptionsAndHiddenColumnsAreWritten)
{
    auto m = smallModel(0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("empty.xls"));
    // PRICE is hidden here, yet its caption 单价 is still expected in the sheet.
    writeListXls(file, true, m.get(), layout(false));
    const Sheet sheet = SheetReader::read(file);
    EXPECT_EQ(sheet.columns, (QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单价")}));
    EXPECT_TRUE(sheet.rows.isEmpty());
}

TEST(ListXls, MoreRowsThanTheFormatHoldsIsRefusedBeforeWriting)
{
    // 65535 data rows plus the caption row make 65536 rows, which is accepted. One more row is
    // refused.
    auto fits = generated(65535);
    EXPECT_NO_THROW(xls(fits.get(), {}));
    auto tooMany = generated(65536);   // plus the caption row
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    try {
        writeListXls(b, true, tooMany.get(), {});
        FAIL() << "no refusal";
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("65536"))) << e.message().toStdString();
    }
    EXPECT_TRUE(out.isEmpty());

    // A sheet has 256 columns.
    QStandardItemModel wide(1, BiffWriter::MaxColumns + 1);
    out.clear();
    QBuffer wb(&out);
    wb.open(QIODevice::WriteOnly);
    try {
        writeListXls(wb, true, &wide, {});
        FAIL() << "no refusal";
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("列数超过了Excel文件能容纳的上限，无法导出！"));
    }
    EXPECT_TRUE(out.isEmpty());
    // Removing one column brings the width to exactly MaxColumns, which is written.
    wide.removeColumn(0);
    EXPECT_NO_THROW(xls(&wide, {}));
}

TEST(ListText, ShownColumnsTabSeparatedWithCaptions)
{
    auto m = smallModel(2);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    // PRICE is hidden, so each line holds only the two shown columns. Integer IDs print without
    // decimals, for example 5 and 6.
    writeListText(b, m.get(), layout(false));
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("编号\t名称\n5\t货品0\n6\t货品1\n"));
}

TEST(ListHtml, EscapesTextAndKeepsCaptions)
{
    QStandardItemModel m(1, 1);
    m.setHorizontalHeaderLabels({QStringLiteral("NAME")});
    m.setItem(0, 0, new QStandardItem(QStringLiteral("<A&B>")));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    // With no column list, the header comes from the model's header label. The last argument
    // becomes the page title.
    writeListHtml(b, &m, {}, QStringLiteral("货品资料"));
    const QString html = QString::fromUtf8(out);
    EXPECT_TRUE(html.contains(QStringLiteral("<th>NAME</th>")));
    // Cell text is HTML-escaped: < > & become entities.
    EXPECT_TRUE(html.contains(QStringLiteral("<td>&lt;A&amp;B&gt;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>货品资料</title>")));
}

TEST(ExportFlow, ProposesPrefixAndDateWithoutLeadingZeros)
{
    // The stem is the prefix, then the year, month and day without zero padding. 2015-01-05 gives
    // 2015, 1 and 5, so the stem ends in 201515.
    EXPECT_EQ(exportFileStem(QStringLiteral("销售明细表"), QDate(2015, 1, 5)), QStringLiteral("销售明细表201515"));
    EXPECT_EQ(exportFileStem(QStringLiteral("X"), QDate(2015, 3, 12)), QStringLiteral("X2015312"));
}

// The fake clock is fixed at 2015-01-05, so the suggested name is predictable. The tree list shows
// all three columns.
class ExportFlowTest : public ::testing::Test {
protected:
    ServiceDoubles services;
    QTemporaryDir dir;
    std::unique_ptr<QStandardItemModel> model = smallModel(2);
    TreeList list;
    void SetUp() override
    {
        services.clock->current = QDateTime(QDate(2015, 1, 5), QTime(10, 0));
        list.setSourceModel(model.get());
        list.setColumns(layout(true));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(ExportFlowTest, EachKindWritesItsOwnFormat)
{
    struct Case {
        int kind;
        const char* file;
        QByteArray head;
    };
    // Kind 0 is xls, 1 is tab text (starting with the first caption and a tab) and 2 is HTML. Each
    // case is told apart by the first bytes of its file.
    const Case cases[] = {{0, "a.xls", hex("D0CF 11E0 A1B1 1AE1")}, {1, "a.txt", QStringLiteral("编号\t").toUtf8()},
                          {2, "a.html", QByteArray("<!DOCTYPE html>")}};
    for (const Case& c : cases) {
        // nextSave is the path the fake save dialog returns.
        services.files->nextSave = path(c.file);
        EXPECT_TRUE(exportTreeList(list, c.kind, QStringLiteral("货品资料")));
        EXPECT_TRUE(readAll(path(c.file)).startsWith(c.head)) << c.file;
    }
    // The proposed name is the export stem for the fake clock's date. No message box appears,
    // because none of the files existed.
    EXPECT_EQ(services.files->lastSuggested, QStringLiteral("货品资料201515"));
    EXPECT_TRUE(services.messages->shown.isEmpty());
}

TEST_F(ExportFlowTest, CancelledDialogWritesNothing)
{
    // An empty path stands for a cancelled dialog: the export returns false and the directory
    // stays empty.
    services.files->nextSave.clear();
    EXPECT_FALSE(exportTreeList(list, 0, QStringLiteral("P")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ExportFlowTest, ExistingFileIsReplacedOnlyWhenConfirmed)
{
    const QString f = path("old.xls");
    {
        QFile o(f);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("keep");
    }
    services.files->nextSave = f;
    // Answering No to the replace question keeps the old content and returns false.
    services.messages->answers.enqueue(BoxAnswer::No);
    EXPECT_FALSE(exportTreeList(list, 0, QStringLiteral("P")));
    EXPECT_EQ(readAll(f), QByteArray("keep"));
    ASSERT_EQ(services.messages->shown.size(), 1);
    // The question is the full path followed by the fixed text, in a Yes/No box.
    EXPECT_EQ(services.messages->shown[0].text, f + QStringLiteral("已经存在\n确认要替换吗？"));
    EXPECT_EQ(services.messages->shown[0].buttons, BoxButtons::YesNo);

    services.messages->answers.enqueue(BoxAnswer::Yes);
    EXPECT_TRUE(exportTreeList(list, 0, QStringLiteral("P")));
    EXPECT_TRUE(readAll(f).startsWith(hex("D0CF 11E0 A1B1 1AE1")));   // a compound file
}

// exportGrid chooses by the chosen path: an .html path gets HTML, and any other path gets SYLK.
TEST_F(ExportFlowTest, GridWritesHtmlWhenHtmlIsChosenAndSylkOtherwise)
{
    Grid grid;
    grid.setSourceModel(model.get());
    grid.setColumns(layout(true));
    services.files->nextSave = path("g.html");
    EXPECT_TRUE(exportGrid(grid, QStringLiteral("员工资料")));
    EXPECT_TRUE(readAll(path("g.html")).startsWith("<!DOCTYPE html>"));

    services.files->nextSave = path("g.xls");
    EXPECT_TRUE(exportGrid(grid, QStringLiteral("员工资料")));
    const QByteArray sylk = readAll(path("g.xls"));
    EXPECT_TRUE(sylk.startsWith("ID;P"));
    // In SYLK cell lines, Y is the row and X the column, both 1-based. Row 1 holds the captions,
    // so the first data ID, 5, is at Y2 X1.
    EXPECT_TRUE(sylk.contains("C;Y2;X1;K5\r\n"));
    EXPECT_TRUE(sylk.contains("C;Y1;X2;K\"" + QByteArray::fromHex("C3FBB3C6") + "\"\r\n"));
    EXPECT_TRUE(sylk.endsWith("E\r\n"));
}

TEST(ListSylk, CellLinesWithEscapedTextAndShortestNumbers)
{
    // The three rows exercise text escaping, number formatting, a null value and a character
    // outside GBK.
    QStandardItemModel m(0, 3);
    m.setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("PRICE")});
    const struct {
        qlonglong id;
        QString name;
        QVariant price;
    } rows[] = {
        {1, QStringLiteral("螺丝;M6"), 0.1 + 0.2},
        {2, QStringLiteral("说\"明\"\r\n二行"), 1e21},
        {3, QStringLiteral("a\U0001F600b"), QVariant()},
    };
    for (const auto& r : rows) {
        auto* id = new QStandardItem;
        id->setData(r.id, Qt::EditRole);
        auto* price = new QStandardItem;
        // An absent price becomes a null double rather than an invalid QVariant, and that cell is
        // then left out: row 4 has no X3 line.
        price->setData(r.price.isValid() ? r.price : QVariant(QMetaType::fromType<double>()), Qt::EditRole);
        m.appendRow({id, new QStandardItem(r.name), price});
    }
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    writeListSylk(b, &m, layout(true));
    // A semicolon in text is doubled ("螺丝;M6" becomes "螺丝;;M6"), and double quotes become single
    // quotes. CR and LF each become a space, giving two spaces before 二行. Doubles use the shortest
    // round-trip form (0.1+0.2 gives 0.30000000000000004, and 1e21 gives 1e+21). The emoji, one
    // code point outside GBK, becomes a single "?". The file opens with the ID;PWXL;N;E line and
    // ends with E.
    const QByteArray expected = "ID;PWXL;N;E\r\n"
                                "C;Y1;X1;K\"" + gbk::encode(QStringLiteral("编号")) + "\"\r\n"
                                "C;Y1;X2;K\"" + gbk::encode(QStringLiteral("名称")) + "\"\r\n"
                                "C;Y1;X3;K\"" + gbk::encode(QStringLiteral("单价")) + "\"\r\n"
                                "C;Y2;X1;K1\r\n"
                                "C;Y2;X2;K\"" + gbk::encode(QStringLiteral("螺丝;;M6")) + "\"\r\n"
                                "C;Y2;X3;K0.30000000000000004\r\n"
                                "C;Y3;X1;K2\r\n"
                                "C;Y3;X2;K\"" + gbk::encode(QStringLiteral("说'明'  二行")) + "\"\r\n"
                                "C;Y3;X3;K1e+21\r\n"
                                "C;Y4;X1;K3\r\n"
                                "C;Y4;X2;K\"a?b\"\r\n"
                                "E\r\n";
    EXPECT_EQ(out, expected);
}

// Column groups (a grid's groups, a tree list's bands) give a row of group titles over the column
// titles, each over the first of its columns; a field the operator may not see is in no file.
TEST(ListExport, GroupTitlesOverTheirColumnsAndNoWithheldField)
{
    QStandardItemModel m(0, 4);
    m.setHorizontalHeaderLabels({QStringLiteral("NAME"), QStringLiteral("QTY"), QStringLiteral("PRICE"), QStringLiteral("AMT")});
    auto* qty = new QStandardItem;
    qty->setData(2.0, Qt::EditRole);
    auto* price = new QStandardItem;
    price->setData(3.5, Qt::EditRole);
    auto* amt = new QStandardItem;
    amt->setData(7.0, Qt::EditRole);
    m.appendRow({new QStandardItem(QStringLiteral("螺栓")), qty, price, amt});
    ListColumns cols;
    cols.append({QStringLiteral("NAME"), QStringLiteral("名称")});
    // Each of the three numeric fields gets its own caption and the same group title, so they form
    // one group.
    for (const char* f : {"QTY", "PRICE", "AMT"}) {
        ListColumn c{QString::fromLatin1(f), QString::fromLatin1(f) == "QTY" ? QStringLiteral("数量")
                                               : QString::fromLatin1(f) == "AMT" ? QStringLiteral("金额") : QStringLiteral("单价")};
        c.group = QStringLiteral("本期收入");
        cols.append(c);
    }
    // The withheld-field rule is shared across the process. It is saved here and restored at the
    // end, so that later tests see the previous rule.
    auto& rule = ListColumnsHost::withheldField();
    const auto saved = rule;
    // Any field whose name contains PRICE, in any case, is withheld and appears in none of the
    // three outputs.
    rule = [](const QString& f) { return f.contains(QLatin1String("PRICE"), Qt::CaseInsensitive); };

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("groups.xls"));
    writeListXls(file, true, &m, cols);
    const Sheet sheet = SheetReader::read(file);
    // With PRICE withheld, three columns remain. The reader takes the group-title row as its
    // column names, so column 1 is the group title.
    ASSERT_EQ(sheet.columns.size(), 3);   // the reader names the empty title cells itself
    EXPECT_EQ(sheet.columns[1], QStringLiteral("本期收入"));
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.rows[0], (QStringList{QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("金额")}));
    // The caption row comes second and the data row third. The values 2.0 and 7.0 read back as 2
    // and 7.
    EXPECT_EQ(sheet.rows[1], (QStringList{QStringLiteral("螺栓"), QStringLiteral("2"), QStringLiteral("7")}));

    QByteArray sylk;
    QBuffer sb(&sylk);
    sb.open(QIODevice::WriteOnly);
    writeListSylk(sb, &m, cols);
    // In SYLK the group title is at Y1 X2, over QTY, the first grouped column. Column captions
    // start at Y2, and the data row is Y3.
    EXPECT_TRUE(sylk.startsWith("ID;PWXL;N;E\r\nC;Y1;X2;K\"" + gbk::encode(QStringLiteral("本期收入")) + "\"\r\nC;Y2;X1;K\""))
        << sylk.toStdString();
    // Because PRICE is gone, AMT moves to column 3, and 3.5 appears nowhere.
    EXPECT_TRUE(sylk.contains("C;Y3;X3;K7\r\n"));
    EXPECT_FALSE(sylk.contains("3.5"));

    QByteArray html;
    QBuffer hb(&html);
    hb.open(QIODevice::WriteOnly);
    writeListHtml(hb, &m, cols);
    const QString h = QString::fromUtf8(html);
    // The ungrouped 名称 spans both header rows. The group's colspan counts only its two visible
    // columns.
    EXPECT_TRUE(h.contains(QStringLiteral("<tr><th rowspan=\"2\">名称</th><th colspan=\"2\">本期收入</th></tr>\n<tr><th>数量</th><th>金额</th></tr>")))
        << h.toStdString();
    EXPECT_FALSE(h.contains(QStringLiteral("3.5")));
    rule = saved;
}

// The export read back by a standard reader (Debian's python3-xlrd) under a UTF-8 locale, and by the
// program's own Excel reader: every character comes back, those GBK does not hold too, and so does a text
// longer than one record, up to the 32,767 characters a cell holds (a longer one is cut there).
TEST(ListXls, ExportReadsBackInOtherReadersAndOurOwn)
{
    QStandardItemModel m(0, 3);
    m.setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("PRICE")});
    struct Row {
        qlonglong id;
        QString name;
        double price;
        QString back;   // the name as read back
    };
    // The rows include quotes, commas and an apostrophe; an ID of 2^33, which is 8589934592;
    // characters outside GBK; text of 4111 and 8224 characters; and 54000 characters that must
    // come back cut to the first 32767.
    QList<Row> rows{
        {5, QStringLiteral("六角螺栓\"M8\"，镀锌"), 12.5, {}},
        {-3, QStringLiteral("It's 'quoted'; a,b"), -0.1, {}},
        {qlonglong(1) << 33, QStringLiteral("金额合计"), 1234567.89, {}},
        {6, QStringLiteral("单价€5，😀𠀀"), 1, {}},
        {7, QString(4111, QChar(0x87BA)), 2, {}},                 // 螺: more than one record held
        {8, QString(8224, QLatin1Char('M')), 3, {}},
        {9, QStringLiteral("厦门M8").repeated(9000), 4, QStringLiteral("厦门M8").repeated(9000).left(32767)},
    };
    // Every character of the basic plane that GBK holds, in cells of a thousand.
    QString held;
    // Collects every basic-plane character from space upward, skipping surrogates and DEL. A
    // character counts as held unless it encodes to "?", with "?" itself kept.
    for (char32_t u = 0x20; u < 0x10000; ++u)
        if ((u < 0xD800 || u > 0xDFFF) && u != 0x7F && (u == u'?' || gbk::encode(QString(QChar(char16_t(u)))) != "?"))
            held += QChar(char16_t(u));
    // A sanity floor on the count, so that a broken encoder cannot pass with few characters.
    ASSERT_GT(held.size(), 21000);
    // The characters go in chunks of 1000, and each row's ID is its chunk's start offset.
    for (qsizetype at = 0; at < held.size(); at += 1000)
        rows.append({at, held.mid(at, 1000), 0, {}});
    for (const auto& r : rows) {
        auto* id = new QStandardItem;
        id->setData(r.id, Qt::EditRole);
        auto* price = new QStandardItem;
        price->setData(r.price, Qt::EditRole);
        m.appendRow({id, new QStandardItem(r.name), price});
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("导出.xls"));
    writeListXls(file, true, &m, layout(true));

    QList<QStringList> expected{
        {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单价")},
        {QStringLiteral("5"), rows[0].name, QStringLiteral("12.5")},
        {QStringLiteral("-3"), rows[1].name, QStringLiteral("-0.1")},
        {QStringLiteral("8589934592"), rows[2].name, QStringLiteral("1234567.89")},
    };
    // Rows from index 3 on are expected as QString::number of the ID and price. The name is
    // expected as written, unless back holds the cut text.
    for (qsizetype i = 3; i < rows.size(); ++i)
        expected.append({QString::number(rows[i].id), rows[i].back.isEmpty() ? rows[i].name : rows[i].back,
                         QString::number(rows[i].price)});

    // The program's own reader must return the caption row as columns and every data row
    // unchanged.
    const Sheet own = SheetReader::read(file);
    EXPECT_EQ(own.columns, expected[0]);
    EXPECT_EQ(own.rows, expected.mid(1));

    QProcess py;
    // The UTF-8 locale and output encoding make the script print non-ASCII text as valid JSON that
    // QJsonDocument can decode.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    py.setProcessEnvironment(env);
    // xlrd returns every number as a float. The script prints whole values without ".0" and others
    // by repr, so they match QString::number forms such as 12.5 and -0.1.
    const QString script = QStringLiteral(
        "import sys, json, xlrd\n"
        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "def text(v):\n"
        "    if isinstance(v, float):\n"
        "        return str(int(v)) if v == int(v) else repr(v)\n"
        "    return v\n"
        "print(json.dumps([[text(s.cell_value(r, c)) for c in range(s.ncols)] for r in range(s.nrows)]))\n");
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    // The script gets 30 seconds. A non-zero exit prints its error output together with the setup
    // hint.
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << "python3-xlrd: run scripts/deps.sh\n" << py.readAllStandardError().toStdString();
    QList<QStringList> got;
    for (const QJsonValue& row : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray())
            cells << c.toString();
        got << cells;
    }
    // The external reader must see exactly the same table as the program's own reader.
    EXPECT_EQ(got, expected);
}
