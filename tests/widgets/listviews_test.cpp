/*
 * Tests the list widgets over RowStoreModel. They cover chunked reading of rows from a function or
 * an SQL query, and Grid and TreeList showing a first chunk and reading on as the operator
 * scrolls. Layout strings and ListColumns reorder, hide, retitle and size columns, and band or
 * group captions fill a two-row header. Other tests cover the ListFooter following its columns,
 * columns widened to fit their texts, scroll bars drawn as the style draws them, and grid lines.
 * Many checks compare grabbed images of shown widgets, so each change is followed by processEvents
 * before the grab.
 */
#include "common/testdb.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"
#include "widgets/listfooter.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

using namespace kx;

namespace {

// Builds a three-column source (ID, NAME, AMT) whose callback fills one row per call and returns
// false once `rows` rows have been given. Rows 0, 7, 14 and so on have a null NAME, and AMT is
// half the ID, so row 3 gives 1.5.
std::unique_ptr<RowSource> counting(int rows)
{
    // The counter is captured by value into a mutable lambda, so each source counts on its own
    // from 0.
    int i = 0;
    return std::make_unique<FunctionRowSource>(
        QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("AMT")},
        QList<QMetaType::Type>{QMetaType::LongLong, QMetaType::QString, QMetaType::Double},
        [i, rows](QVariantList& r) mutable {
            if (i >= rows)
                return false;
            r = {qlonglong(i), i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("货品%1").arg(i)), i * 0.5};
            ++i;
            return true;
        });
}

// Maps each visual position to its logical section and lists the shown titles in screen order,
// skipping hidden sections.
QStringList headerOrder(QHeaderView* h, QAbstractItemModel* m)
{
    QStringList out;
    for (int v = 0; v < h->count(); ++v) {
        const int s = h->logicalIndex(v);
        if (!h->isSectionHidden(s))
            out << m->headerData(s, Qt::Horizontal).toString();
    }
    return out;
}

} // namespace

TEST(RowStoreModel, KeepsValuesAndNullsAndPassesTheModelTester)
{
    RowStoreModel m;
    // With chunks of 100, setSource reads only the first chunk, so rowCount is 100 until fetchAll
    // reads the rest.
    m.setChunkSize(100);
    m.setSource(counting(1000));
    EXPECT_EQ(m.rowCount(), 100);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(m.canFetchMore({}));
    m.fetchAll();
    EXPECT_EQ(m.rowCount(), 1000);
    EXPECT_FALSE(m.canFetchMore({}));
    EXPECT_EQ(m.value(999, 0).toLongLong(), 999);
    EXPECT_EQ(m.value(998, 1).toString(), QStringLiteral("货品998"));
    // 994 is 7 × 142, so its name is null and not an empty string.
    EXPECT_TRUE(m.value(994, 1).isNull());
    EXPECT_DOUBLE_EQ(m.value(3, 2).toDouble(), 1.5);
    // FieldNameRole gives the source's field name, apart from any display title.
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, FieldNameRole).toString(), QStringLiteral("NAME"));
}

TEST(Grid, MillionRowsShowAtOnceAndLoadAsTheOperatorScrolls)
{
    RowStoreModel m;
    m.setSource(counting(1000000));
    Grid g;
    g.setObjectName(QStringLiteral("wwDBGrid1"));
    g.resize(600, 400);
    {
        // The tester lives only in this block; the loop after it reads the rest of the million
        // rows without its checks.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        g.setSourceModel(&m);
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
        // Showing the grid reads only enough rows for the visible area, far fewer than the million
        // available.
        EXPECT_LT(m.rowCount(), 1000);
        EXPECT_EQ(g.model()->index(0, 1).data().toString(), QString());   // row 0 has a null name
        EXPECT_EQ(g.model()->index(1, 1).data().toString(), QStringLiteral("货品1"));
        // Each jump to the scroll bar's end must read at least one more chunk, and five jumps stay
        // under 10000 rows.
        for (int i = 0; i < 5; ++i) {
            const int before = m.rowCount();
            g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            EXPECT_GT(m.rowCount(), before);
        }
        EXPECT_LT(m.rowCount(), 10000);
    }
    // The loop is capped at 20000 jumps, so a model that stopped reading fails the count check
    // below instead of looping without end.
    for (int i = 0; i < 20000 && m.canFetchMore({}); ++i) {
        g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(m.rowCount(), 1000000);
    EXPECT_EQ(g.model()->index(999999, 0).data().toLongLong(), 999999);
}

TEST(TreeList, ShowsItsFirstChunkAloneAndReadsOnAsTheOperatorScrolls)
{
    RowStoreModel m;
    m.setSource(counting(100000));
    TreeList t;
    t.resize(600, 400);
    t.setSourceModel(&m);
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    // Laying the rows out again (a wider window, a new layout) reads nothing more.
    t.resize(700, 500);
    t.setSourceModel(&m);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.rowCount(), m.chunkSize());
    t.verticalScrollBar()->setValue(t.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_GT(m.rowCount(), m.chunkSize());
    EXPECT_LT(m.rowCount(), 1000);
    // A window taller than its rows reads until it is filled.
    RowStoreModel few;
    // Chunks of 5 rows are far shorter than an 800-pixel list, which reads on until the rows cover
    // its viewport.
    few.setChunkSize(5);
    few.setSource(counting(100000));
    TreeList tall;
    tall.resize(600, 800);
    tall.setSourceModel(&few);
    tall.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tall));
    QCoreApplication::processEvents();
    EXPECT_GE(few.rowCount() * tall.sizeHintForRow(0), tall.viewport()->height());
}

TEST(Grid, LayoutReordersHidesRetitlesAndResizes)
{
    QStandardItemModel m(2, 3);
    m.setHorizontalHeaderLabels({QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("MEMO")});
    QAbstractItemModelTester tester(&m);
    Grid g;
    g.setSourceModel(&m);
    EXPECT_EQ(headerOrder(g.horizontalHeader(), g.model()), (QStringList{"CODE", "NAME", "MEMO"}));
    // Each entry is tab-separated: field, width, caption and a T/F flag; T reads back as readOnly.
    // The field is matched without regard to case, so "code" finds CODE. Only the listed fields
    // are shown, in listed order, and width 20 against 6 makes NAME's section the wider one.
    g.setSelected({QStringLiteral("NAME\t20\t名称\tF"), QStringLiteral("code\t6\t编码\tT")});
    EXPECT_EQ(headerOrder(g.horizontalHeader(), g.model()), (QStringList{QStringLiteral("名称"), QStringLiteral("编码")}));
    EXPECT_GT(g.horizontalHeader()->sectionSize(1), g.horizontalHeader()->sectionSize(0));
    // selected() returns the entries as they were given, keeping the field's spelling.
    EXPECT_EQ(g.selected(), (QStringList{QStringLiteral("NAME\t20\t名称\tF"), QStringLiteral("code\t6\t编码\tT")}));
    EXPECT_TRUE(g.columns().at(1).readOnly);
    // A field the model does not have changes nothing; an empty layout shows the design again.
    g.setSelected({QStringLiteral("NOPE\t5\tX\tF"), QStringLiteral("MEMO\t5\t备注\tF")});
    EXPECT_EQ(headerOrder(g.horizontalHeader(), g.model()), (QStringList{QStringLiteral("备注")}));
    // An empty column list brings back the model's own order and titles.
    g.setColumns({});
    EXPECT_EQ(headerOrder(g.horizontalHeader(), g.model()), (QStringList{"CODE", "NAME", "MEMO"}));
}

TEST(TreeList, ShowsKeyParentRowsWithItsLayout)
{
    QStandardItemModel m;
    m.setHorizontalHeaderLabels({QStringLiteral("LCODE"), QStringLiteral("NAME")});
    auto* top = new QStandardItem(QStringLiteral("0001"));
    top->appendRow({new QStandardItem(QStringLiteral("0002")), new QStandardItem(QStringLiteral("子类"))});
    m.appendRow({top, new QStandardItem(QStringLiteral("大类"))});
    QAbstractItemModelTester tester(&m);
    TreeList t;
    t.setSourceModel(&m);
    ListColumns cols;
    ListColumn name;
    name.field = QStringLiteral("NAME");
    name.caption = QStringLiteral("名称");
    name.width = 120;
    // bandIndex 1 puts NAME in the second band. NAME comes first on screen, and its logical
    // section 1 takes width 120.
    name.bandIndex = 1;
    cols.append(name);
    ListColumn code;
    code.field = QStringLiteral("LCODE");
    code.caption = QStringLiteral("编码");
    code.width = 60;
    cols.append(code);
    t.setColumns(cols);
    EXPECT_EQ(headerOrder(t.header(), t.model()), (QStringList{QStringLiteral("名称"), QStringLiteral("编码")}));
    EXPECT_EQ(t.header()->sectionSize(1), 120);
    EXPECT_EQ(t.columns().at(0).bandIndex, 1);
}

TEST(TreeList, HeaderDrawsBandCaptionsOverTheirColumns)
{
    QStandardItemModel m(1, 3);
    m.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    TreeList t;
    t.setSourceModel(&m);
    ListColumns cols;
    // C, in band 1, is first on screen; A and B, in band 0, follow; each is 80 wide.
    for (auto [field, band] : {std::pair{"C", 1}, std::pair{"A", 0}, std::pair{"B", 0}}) {
        ListColumn c;
        c.field = QString::fromLatin1(field);
        c.width = 80;
        c.bandIndex = band;
        cols.append(c);
    }
    t.setColumns(cols);
    t.resize(400, 200);
    // bandOfSection takes a logical section: 2 is C, in band 1, and 0 is A, in band 0.
    EXPECT_EQ(t.bandOfSection(2), 1);
    EXPECT_EQ(t.bandOfSection(0), 0);
    const int oneRow = t.header()->sizeHint().height();

    // Any band list, even of empty captions, doubles the header height. Blank captions give a
    // reference image of the same size.
    t.setBands({QString(), QString()});
    EXPECT_EQ(t.header()->sizeHint().height(), 2 * oneRow);
    t.show();
    QApplication::processEvents();
    const QImage blank = t.header()->grab().toImage();
    t.setBands({QStringLiteral("基本资料"), QStringLiteral("数量金额")});
    QApplication::processEvents();
    const QImage banded = t.header()->grab().toImage();
    ASSERT_EQ(blank.size(), banded.size());
    const int half = blank.height() / 2;
    const QRect top(0, 0, blank.width(), half), bottom(0, half, blank.width(), blank.height() - half);
    EXPECT_NE(blank.copy(top), banded.copy(top));          // captions in the upper row
    EXPECT_EQ(blank.copy(bottom), banded.copy(bottom));    // titles below unchanged
    // the band over C (first on screen) is captioned apart from the band over A and B
    const QRect overC(0, 0, 80, half), overAB(80, 0, 160, half);
    EXPECT_NE(blank.copy(overC), banded.copy(overC));
    EXPECT_NE(blank.copy(overAB), banded.copy(overAB));

    // Clearing the bands returns the header to one row.
    t.setBands({});
    EXPECT_EQ(t.header()->sizeHint().height(), oneRow);
}

// The footer's cells stay under their columns whatever the layout does to them: moved, widened,
// scrolled sideways, hidden; a total too wide for its column widens the column instead of being cut.
template <class View>
void checkFooterFollowsColumns(View& v, QHeaderView* h)
{
    v.resize(300, 200);
    v.show();
    // The same checks run on Grid and TreeList through their shared footer calls.
    v.setFooterShown(true);
    // "name" in lower case is given to find NAME. The AMT total is wide enough that its column
    // must widen to hold it.
    v.setFooterText(QStringLiteral("name"), QStringLiteral("     合       计"));
    v.setFooterText(QStringLiteral("AMT"), QStringLiteral("1,234,567,890.12"));
    QApplication::processEvents();
    ListFooter* f = v.footer();
    ASSERT_TRUE(f && f->isVisible());
    // Between the rows and the scroll bar, as wide as the rows.
    EXPECT_EQ(f->geometry().top(), v.viewport()->geometry().bottom() + 1);
    EXPECT_EQ(f->width(), v.viewport()->width());
    // Gives the rectangle a field's footer cell should cover: its section's position and width in
    // the viewport, at the footer's height.
    auto under = [&](const char* field) {
        const int s = modelSectionOf(v.sourceModel(), QString::fromLatin1(field));
        return QRect(h->sectionViewportPosition(s), 0, h->sectionSize(s), f->height());
    };
    auto check = [&] {
        for (const char* field : {"NAME", "AMT"}) {
            EXPECT_EQ(f->cellRect(QString::fromLatin1(field)), under(field)) << field;
            EXPECT_EQ(f->textAt(under(field).center().x()), f->text(QString::fromLatin1(field))) << field;
        }
        // ID has no footer text, so its cell reads empty.
        EXPECT_TRUE(f->textAt(under("ID").center().x()).isEmpty());
    };
    check();
    // The last row scrolls into view above the footer, not under it.
    v.scrollToBottom();
    QApplication::processEvents();
    const QModelIndex last = v.model()->index(v.model()->rowCount() - 1, 0);
    // After scrolling to the end, the last row's bottom lies within the viewport, so the footer
    // does not cover it.
    EXPECT_LE(v.visualRect(last).bottom(), v.viewport()->height());
    EXPECT_GT(v.visualRect(last).height(), 0);
    EXPECT_GE(h->sectionSize(modelSectionOf(v.sourceModel(), QStringLiteral("AMT"))),
              f->fontMetrics().horizontalAdvance(QStringLiteral("1,234,567,890.12")));
    // AMT moves first on screen and NAME widens to 260, which makes the list scroll sideways; the
    // cells must follow both changes.
    h->moveSection(h->visualIndex(modelSectionOf(v.sourceModel(), QStringLiteral("AMT"))), 0);
    h->resizeSection(modelSectionOf(v.sourceModel(), QStringLiteral("NAME")), 260);
    QApplication::processEvents();
    check();
    v.horizontalScrollBar()->setValue(v.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    check();
    h->setSectionHidden(modelSectionOf(v.sourceModel(), QStringLiteral("NAME")), true);
    // A hidden column's footer cell has an empty rectangle.
    EXPECT_TRUE(f->cellRect(QStringLiteral("NAME")).isEmpty());
    h->setSectionHidden(modelSectionOf(v.sourceModel(), QStringLiteral("NAME")), false);
    QApplication::processEvents();
    // Without the footer the rows take its room back.
    const int withFooter = v.viewport()->height();
    v.setFooterShown(false);
    QApplication::processEvents();
    EXPECT_FALSE(f->isVisible());
    // Hiding the footer gives its size-hint height back to the rows.
    EXPECT_EQ(v.viewport()->height(), withFooter + f->sizeHint().height());
}

TEST(ListFooter, CellsStayUnderTheirColumnsInGridAndTreeList)
{
    RowStoreModel m;
    m.setSource(counting(50));
    {
        Grid g;
        g.setSourceModel(&m);
        checkFooterFollowsColumns(g, g.horizontalHeader());
    }
    {
        TreeList t;
        t.setSourceModel(&m);
        checkFooterFollowsColumns(t, t.header());
    }
}

TEST(Grid, ColumnGroupsTakeTheUpperRowOverTheirColumns)
{
    QStandardItemModel m(1, 4);
    m.setHorizontalHeaderLabels({QStringLiteral("NAME"), QStringLiteral("QTY"), QStringLiteral("AMT"), QStringLiteral("WQTY")});
    Grid g;
    g.setSourceModel(&m);
    // A layout without groups first measures the one-row header height.
    g.setSelected({QStringLiteral("NAME\t10\t名称\tT"), QStringLiteral("QTY\t8\t数量\tT")});
    const int oneRow = g.horizontalHeader()->sizeHint().height();
    // A fifth tab field names the column's group. Grouped entries make the header two rows high,
    // and NAME, with no fifth field, has an empty group.
    g.setSelected({QStringLiteral("NAME\t10\t名称\tT"), QStringLiteral("QTY\t8\t数量\tT\t订货"), QStringLiteral("AMT\t8\t金额\tT\t订货"),
                   QStringLiteral("WQTY\t8\t数量\tT\t未执行")});
    EXPECT_EQ(g.horizontalHeader()->sizeHint().height(), 2 * oneRow);
    EXPECT_EQ(g.groupOfSection(2), QStringLiteral("订货"));
    EXPECT_EQ(g.groupOfSection(3), QStringLiteral("未执行"));
    EXPECT_TRUE(g.groupOfSection(0).isEmpty());
    g.resize(500, 200);
    g.show();
    QApplication::processEvents();
    // Other group captions change the upper half over the grouped columns only; the titles below and
    // the ungrouped title, which fills both rows, stay.
    const QImage grouped = g.horizontalHeader()->grab().toImage();
    g.setSelected({QStringLiteral("NAME\t10\t名称\tT"), QStringLiteral("QTY\t8\t数量\tT\t甲"), QStringLiteral("AMT\t8\t金额\tT\t甲"),
                   QStringLiteral("WQTY\t8\t数量\tT\t乙")});
    QApplication::processEvents();
    const QImage other = g.horizontalHeader()->grab().toImage();
    ASSERT_EQ(grouped.size(), other.size());
    QHeaderView* h = g.horizontalHeader();
    const int half = grouped.height() / 2;
    // The grouped columns start at section 1 and run to the image's right edge.
    const int groupedLeft = h->sectionViewportPosition(1), groupedWidth = grouped.width() - groupedLeft;
    EXPECT_NE(grouped.copy(groupedLeft, 0, groupedWidth, half), other.copy(groupedLeft, 0, groupedWidth, half));
    EXPECT_EQ(grouped.copy(groupedLeft, half, groupedWidth, half), other.copy(groupedLeft, half, groupedWidth, half));
    const QRect nameCell(h->sectionViewportPosition(0), 0, h->sectionSize(0), grouped.height());
    // NAME has no group and its title fills both rows, so its whole cell stays the same.
    EXPECT_EQ(grouped.copy(nameCell), other.copy(nameCell));
}

class RowStoreSql : public kx::test::EngineTest {};

TEST_P(RowStoreSql, StreamsAQueryInChunksWithBoundValues)
{
    // PostgreSQL uses generate_series, and the other engines count to 50000 with a recursive CTE.
    // The doubled quote in 'a''b' and the bound "it's" put quotes in both the SQL text and the
    // bound value. Since 'a''b' differs from "it's", the condition holds and every row comes back.
    const QString sql = db().dialect().isPostgres()
        ? QStringLiteral("SELECT g AS ID, 'n' || g AS NAME FROM generate_series(1, 50000) g WHERE 'a''b' <> ? ORDER BY g")
        : QStringLiteral("WITH RECURSIVE c(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM c WHERE g < 50000) "
                         "SELECT g AS ID, 'n' || g AS NAME FROM c WHERE 'a''b' <> ?");
    RowStoreModel m;
    m.setSource(sqlRowSource(db(), sql, {QStringLiteral("it's")}));
    // Setting the source reads only the first chunk.
    EXPECT_EQ(m.rowCount(), m.chunkSize());
    QAbstractItemModelTester tester(&m);
    // The connection stays usable between chunks.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 1 + 1")).toInt(), 2);
    m.fetchAll();
    EXPECT_EQ(m.rowCount(), 50000);
    EXPECT_EQ(m.value(49999, 1).toString(), QStringLiteral("n50000"));
    // toUpper because PostgreSQL folds unquoted aliases to lower case.
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, FieldNameRole).toString().toUpper(), QStringLiteral("ID"));
}

INSTANTIATE_ENGINES(RowStoreSql);

namespace {

// Each shown column of a list is at least as wide as its title and the widest text of its rows.
void expectColumnsFit(QAbstractItemView& v, QHeaderView* h)
{
    QAbstractItemModel* m = v.model();
    const QFontMetrics cells(v.font()), titles(h->font());
    // Sections are logical; a hidden one is skipped because its width does not matter.
    for (int s = 0; s < m->columnCount(); ++s) {
        if (h->isSectionHidden(s))
            continue;
        const QString title = m->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
        int widest = 0;
        QString longest;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString t = m->data(m->index(r, s)).toString();
            if (cells.horizontalAdvance(t) > widest) {
                widest = cells.horizontalAdvance(t);
                longest = t;
            }
        }
        // The section must leave at least 6 pixels beyond its widest cell text.
        EXPECT_GE(h->sectionSize(s), widest + 6) << "column " << title.toStdString() << " cuts " << longest.toStdString();
        EXPECT_GE(h->sectionSize(s), titles.horizontalAdvance(title)) << "column " << title.toStdString() << " cuts its title";
    }
}

} // namespace

TEST(ListViews, ColumnsAreAsWideAsTheirTitlesAndTexts)
{
    QStandardItemModel m(3, 4);
    m.setHorizontalHeaderLabels({"BILLDATE", "CODE", "PHONE", "AMT"});
    const QStringList rows[] = {{"2026-12-12", "CD-2026-12-0001", "0755-83456789-8001", "1390.25"},
                                {"2026-01-02", "CD-2026-01-0002", "13900001111", "14507.50"},
                                {"", "", "", ""}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.setItem(r, c, new QStandardItem(rows[r][c]));
    // Layout widths far too narrow for the texts, as many stored layouts are at the default font.
    Grid g;
    // Stored widths of 6, 8, 6 and 3 are far too narrow, and the grid is expected to widen each
    // column to its title and texts.
    g.setSelected({"BILLDATE\t6\t单据日期\tT", "CODE\t8\t单据号\tT", "PHONE\t6\t联系电话\tT", "AMT\t3\t单价\tT"});
    g.setSourceModel(&m);
    expectColumnsFit(g, g.horizontalHeader());

    TreeList t;
    ListColumns cols;
    for (const char* f : {"BILLDATE", "CODE", "PHONE", "AMT"}) {
        ListColumn c;
        c.field = QString::fromLatin1(f);
        // Long captions with width 20 check that the tree list widens a column to its title.
        c.caption = QStringLiteral("货品自定义项目一（") + c.field + QStringLiteral("）");
        c.width = 20;
        cols.append(c);
    }
    t.setColumns(cols);
    t.setSourceModel(&m);
    expectColumnsFit(t, t.header());
}

namespace {

// A scroll bar as its style draws it where it stands, over the window's background.
QImage styleDrawing(QScrollBar* bar)
{
    // Access exposes the protected initStyleOption through a member pointer, so a free function
    // can fill the bar's own style option.
    struct Access : QScrollBar {
        using QScrollBar::initStyleOption;
    };
    QStyleOptionSlider opt;
    (bar->*(&Access::initStyleOption))(&opt);
    // SC_All draws every part of the bar, arrows, groove and handle, as the style would.
    opt.subControls = QStyle::SC_All;
    QPixmap drawn(bar->size());
    // Filled with the window colour, so the background matches what a grab of the bar shows.
    drawn.fill(bar->palette().color(QPalette::Window));
    QPainter p(&drawn);
    bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, bar);
    p.end();
    // Both images are converted to RGB32 so that the equality checks compare pixels and not
    // formats.
    return drawn.toImage().convertToFormat(QImage::Format_RGB32);
}

QImage shown(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

TEST(Grid, ScrollBarsShowWhatTheStyleDrawsAsTheyMoveAndResize)
{
    RowStoreModel m;
    m.setSource(counting(300));
    m.fetchAll();
    Grid g;
    g.resize(400, 300);
    g.setSourceModel(&m);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QScrollBar* bar = g.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QImage top = shown(bar);
    // At the top the bar shown on screen is exactly what the style draws for it.
    EXPECT_EQ(top, styleDrawing(bar));
    // Moved, the bar is drawn where it now stands, and back at the top as it was.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    // Halfway down, the image differs from the top one, and it must still match the style's
    // drawing.
    EXPECT_NE(shown(bar), top);
    EXPECT_EQ(shown(bar), styleDrawing(bar));
    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(bar), top);
    // A taller grid has a taller bar, and fewer rows a longer handle.
    g.resize(400, 360);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(bar), styleDrawing(bar));
    // Forty rows give a longer handle, and the bar must still match the style.
    m.setSource(counting(40));
    m.fetchAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(bar), styleDrawing(bar));
}

namespace {

// The header as the screen shows it, and as it draws itself afresh.
template <class View>
void expectGroupTitlesFollowSidewaysScroll(View& v, QHeaderView* h)
{
    // At 260 wide the columns overflow, so the horizontal scroll bar has room to move.
    v.resize(260, 160);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QScrollBar* bar = v.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Grabs the header viewport from the screen, that is what has been painted, while
    // viewport()->grab() draws it afresh. Equal images mean no stale piece of a title remains.
    auto onScreen = [&] {
        const QPoint at = h->viewport()->mapTo(&v, QPoint(0, 0));
        return v.screen()->grabWindow(v.winId(), at.x(), at.y(), h->viewport()->width(), h->viewport()->height())
            .toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (int step = 1; step <= 6; ++step) {
        // Six steps move from one sixth of the range to its end.
        bar->setValue(bar->maximum() * step / 6);
        QCoreApplication::processEvents();
        EXPECT_EQ(onScreen(), h->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32)) << bar->value();
    }
}

} // namespace

// A group's title is drawn over the part of its columns still seen; as the list scrolls sideways the
// title moves with that part, and no piece of it is left behind where it stood before.
TEST(ListViews, GroupTitlesFollowASidewaysScroll)
{
    QStandardItemModel m(3, 8);
    QStringList fields, entries;
    const char* groups[] = {"订货", "已执行", "终止", "未执行"};
    for (int c = 0; c < 8; ++c) {
        fields << QStringLiteral("F%1").arg(c);
        // Columns c and c+1 share the group groups[c / 2], and captions alternate between two
        // titles.
        entries << QStringLiteral("F%1\t12\t%2\tT\t%3").arg(c).arg(c % 2 ? QStringLiteral("金额") : QStringLiteral("数量"),
                                                          QString::fromUtf8(groups[c / 2]));
    }
    m.setHorizontalHeaderLabels(fields);
    {
        Grid g;
        g.setSourceModel(&m);
        g.setSelected(entries);
        expectGroupTitlesFollowSidewaysScroll(g, g.horizontalHeader());
    }
    {
        TreeList t;
        t.setSourceModel(&m);
        ListColumns cols;
        for (int c = 0; c < 8; ++c) {
            ListColumn lc;
            lc.field = fields[c];
            lc.width = 90;
            // The tree list builds the same pairs through bands, c / 2 being the band index.
            lc.bandIndex = c / 2;
            cols.append(lc);
        }
        t.setColumns(cols);
        t.setBands({QStringLiteral("订货"), QStringLiteral("已执行"), QStringLiteral("终止"), QStringLiteral("未执行")});
        expectGroupTitlesFollowSidewaysScroll(t, t.header());
    }
}

// A tree list with grid lines draws one under each row and one at the right of each column, in the
// colour a grid draws its own; without them the cells run into each other.
TEST(TreeList, GridLinesBetweenRowsAndColumns)
{
    QStandardItemModel m(3, 3);
    m.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    TreeList t;
    t.setRootIsDecorated(false);
    t.setSourceModel(&m);
    t.resize(400, 200);
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    QStyleOptionViewItem opt;
    // The style's SH_Table_GridLineColor hint gives the colour a grid draws its lines in.
    const QColor line(static_cast<QRgb>(t.style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, &t)));
    QHeaderView* h = t.header();
    const QRect row = t.visualRect(t.model()->index(1, 0));
    // The last pixel of column B. The samples are row 1's middle at that edge and row 1's bottom
    // pixel halfway across.
    const int columnEdge = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
    auto pixels = [&] {
        const QImage shot = t.viewport()->grab().toImage();
        return std::make_pair(QColor(shot.pixel(columnEdge, row.center().y())), QColor(shot.pixel(columnEdge / 2, row.bottom())));
    };
    const auto [plainEdge, plainBottom] = pixels();
    // Without grid lines, neither sampled pixel has the line colour.
    EXPECT_NE(plainEdge, line);
    EXPECT_NE(plainBottom, line);
    t.setGridLines(true);
    QCoreApplication::processEvents();
    const auto [edge, bottom] = pixels();
    EXPECT_EQ(edge, line);
    EXPECT_EQ(bottom, line);
}
