/*
 * Reads, seeds and edits the account set's column layouts and imports grid layouts from text
 * files. Grids use SETCOL rows keyed by window, edition and operator and ordered by numeric ID;
 * tree lists use SETCOLDBTREE rows ordered by DBINDEX. The seeding functions only add rows a
 * layout lacks, and the apply functions only read. GridLayoutEditor keeps the template operator's
 * rows in memory until save(), while TreeLayoutEditor writes each change at once. Import checks
 * the whole file through LineReader before one transaction replaces the layout; grid seeding, save
 * and import run UpDatePriceQX inside their transaction.
 */
#include "app/columnlayouts.h"

#include "app/global.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/procedures.h"
#include "support/errors.h"
#include "support/gbk.h"
#include "widgets/listviews.h"

#include <QFile>
#include <QStringDecoder>
#include <QRegularExpression>

namespace kx {

namespace {

// Each warning goes through a TAccessDialog created for that one message.
void warn(const QString& text) { TAccessDialog().ShowWarning(text); }

// Zero-padded to at least two digits: 7 gives "07", and 123 stays "123".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

void ApplyTreeListLayout(Connection& c, TreeList& list, const QString& billName)
{
    // The rows come in DBINDEX order, and the moves below depend on that order; the query does not
    // filter by edition.
    const RowSet rs = c.query(QStringLiteral("Select * from SETCOLDBTREE where BILLNAME = ? ORDER BY DBINDEX"), {billName});
    if (rs.isEmpty())
        return;
    ListColumns& cols = list.columnsRef();
    // A list with no columns set yet starts from its model's columns.
    if (cols.isEmpty())
        cols = ListColumns::fromModel(list.sourceModel());
    for (int r = 0; r < rs.size(); ++r) {
        const QString field = rs.value(r, QStringLiteral("FEILDNAME")).toString();
        // A field whose case differs is skipped.
        const int i = cols.indexOfField(field, Qt::CaseSensitive);
        if (i < 0)
            continue;
        ListColumn col = cols.at(i);
        col.visible = rs.value(r, QStringLiteral("DBVISIBLE")).toInt() != 0;
        col.lineCount = rs.value(r, QStringLiteral("DBLINECOUNT")).toInt();
        col.colIndex = rs.value(r, QStringLiteral("DBCOLINDEX")).toInt();
        col.rowIndex = rs.value(r, QStringLiteral("DBROWINDEX")).toInt();
        col.bandIndex = rs.value(r, QStringLiteral("DBBANDINDEX")).toInt();
        const QVariant caption = rs.value(r, QStringLiteral("DBCAPTION"));
        // A null caption keeps the designed title, but an empty non-null caption replaces it.
        if (!caption.isNull())
            col.caption = caption.toString();
        col.width = rs.value(r, QStringLiteral("DBWIDTH")).toInt();
        cols[i] = col;
        // Each column moves to its DBINDEX after the earlier rows are placed. Trace: columns A, B,
        // C with rows C at 0 and A at 1: C moves to 0 giving C, A, B, then A moves to 1 and stays
        // there.
        cols.move(i, rs.value(r, QStringLiteral("DBINDEX")).toInt());
    }
    list.applyColumns();
}

void SeedTreeListLayout(Connection& c, const QString& billName, const QList<ListColumn>& columns)
{
    // The count and the inserts share one transaction; the early return leaves it uncommitted.
    Transaction t(c);
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM SETCOLDBTREE WHERE BILLNAME = ? AND PROGRAMNAME = ?"), {billName, kProgramName})
            .toInt() > 0)
        return;
    for (int i = 0; i < columns.size(); ++i) {
        const ListColumn& col = columns[i];
        // Each column gets DBINDEX and DBCOLINDEX equal to its position, line count 1, and row and
        // band 0. The QS columns, which TreeLayoutEditor::restoreDefaults copies back, take its
        // shown flag, position, width and title.
        c.exec(QStringLiteral("INSERT INTO SETCOLDBTREE (BILLNAME, PROGRAMNAME, FEILDNAME, DBVISIBLE, DBINDEX, DBLINECOUNT, DBCOLINDEX, "
                              "DBROWINDEX, DBBANDINDEX, DBCAPTION, DBWIDTH, QSDBVISIBLE, QSDBINDEX, QSDBCOLINDEX, QSDBWIDTH, "
                              "QSDBCAPTION) VALUES (?, ?, ?, ?, ?, 1, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?)"),
               {billName, kProgramName, col.field, col.visible ? 1 : 0, i, i, col.caption, col.width, col.visible ? 1 : 0, i, i,
                col.width, col.caption});
    }
    t.commit();
}

bool LayOutGridColumns(Connection& c, const QString& billName, const QString& userId, const QString& programName,
                       const QStringList& designed, QStringList& columns, QStringList* hiddenFields)
{
    // The CAST puts "10" after "09"; IDs with the same number fall back to text order.
    const RowSet rs = c.query(QStringLiteral(" SELECT * from SETCOL WHERE  BILLNAME = ?  AND PROGRAMNAME = ?  AND USERID = ?"
                                             "  ORDER BY CAST(ID AS INTEGER), ID"),
                              {billName, programName, userId});
    if (rs.isEmpty())
        return false;
    // named holds the field of every row, shown or hidden, in upper case, so a hidden designed
    // column is not added back below.
    QStringList out, named;
    for (int r = 0; r < rs.size(); ++r) {
        auto cell = [&](const char* col) { return rs.value(r, QLatin1String(col)).toString().trimmed(); };
        ListColumn col;
        col.field = cell("FEILDNAME");
        col.width = cell("LEN").toInt();
        col.caption = cell("CHINESENAME");
        // Any value other than "T" leaves the column editable.
        col.readOnly = cell("FABC") == QLatin1String("T");
        col.group = cell("FGROUP");
        named << col.field.toUpper();
        // Only SHOWFLAG 1 shows a column; any other value hides it.
        if (rs.value(r, QStringLiteral("SHOWFLAG")).toInt() == 1)
            out << ListColumns::toEntry(col);
        else if (hiddenFields)
            *hiddenFields << col.field;
    }
    // Trace: designed A, B, C with rows B (shown) and A (hidden) gives columns B, C and hidden
    // field A.
    for (const QString& entry : designed)
        if (!named.contains(ListColumns::fromEntry(entry).field.toUpper()))
            out << entry;
    columns = out;
    return true;
}

void SeedGridLayout(Connection& c, const QString& billName, const ListColumns& designed, const QStringList& moreFields,
                    const QString& programName)
{
    // A further field a layout may show, when no designed column names it: this wide, titled by its name.
    constexpr int kFieldWidth = 12;
    // Only the template operator's rows are read; the other operators get theirs through
    // UpDatePriceQX below.
    const RowSet have = c.query(QStringLiteral("SELECT FEILDNAME, ID, HAVEGROUP FROM SETCOL WHERE BILLNAME = ? AND PROGRAMNAME = ? "
                                               "AND USERID = ?"),
                                {billName, programName, kTemplateOperator});
    QStringList named;
    int last = 0;
    bool groups = false;
    for (int r = 0; r < have.size(); ++r) {
        named << have.value(r, 0).toString().trimmed().toUpper();
        // last is the highest numeric ID, so added rows continue from it: IDs "01" to "07" make
        // the first added row "08". An ID that does not parse counts as 0.
        last = std::max(last, have.value(r, 1).toString().trimmed().toInt());
        // If any existing row has HAVEGROUP set, every added row gets it; a window with no rows
        // takes the flag from its design instead.
        groups = groups || have.value(r, 2).toInt() != 0;
    }
    if (have.isEmpty())
        for (const ListColumn& col : designed.list())
            groups = groups || !col.group.isEmpty();
    QList<ListColumn> add;
    for (const ListColumn& col : designed.list())
        if (!col.field.isEmpty() && !named.contains(col.field.toUpper())) {
            add << col;
            named << col.field.toUpper();
        }
    for (const QString& f : moreFields)
        if (!f.isEmpty() && !named.contains(f.toUpper())) {
            ListColumn col;
            col.field = f;
            col.caption = f;
            col.width = kFieldWidth;
            col.readOnly = true;
            col.visible = false;
            add << col;
            named << f.toUpper();
        }
    // A layout that lacks nothing opens no transaction.
    if (add.isEmpty())
        return;
    // A duplicate-key error from any insert or from the procedure ends seeding without error; any
    // other DbError goes to the caller.
    try {
        Transaction t(c);
        for (const ListColumn& col : add) {
            const QString width = QString::number(col.width);
            const int shown = col.visible ? 1 : 0;
            // An added row is shown or hidden as its column is. Width, title and shown flag are
            // also written to QSLEN, QSCHINESENAME and QSSHOWFLAG as its defaults.
            c.exec(QStringLiteral("INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, FEILDNAME, LEN, CHINESENAME, FABC, FGROUP, "
                                  "SHOWFLAG, HAVEGROUP, QSLEN, QSCHINESENAME, QSSHOWFLAG) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {billName, programName, kTemplateOperator, twoDigits(++last), col.field, width, col.caption,
                    col.readOnly ? QStringLiteral("T") : QStringLiteral("F"), col.group, shown, groups ? 1 : 0, width, col.caption,
                    shown});
        }
        // The procedure runs inside the transaction, so the copy to the operators commits together
        // with the new rows.
        c.call(QStringLiteral("UpDatePriceQX"));
        t.commit();
    } catch (const DbError& e) {
        // Another workstation gave the window its rows at the same moment: they stand.
        if (!e.isDuplicateKey())
            throw;
    }
}

// ---- grid layout editor ----------------------------------------------------------------------------

GridLayoutEditor::GridLayoutEditor(Connection& c, const QString& billName, const QString& programName)
    : m_c(c), m_bill(billName), m_prog(programName)
{
    reload();
}

void GridLayoutEditor::reload()
{
    // Uses the same numeric ID order as LayOutGridColumns; the ID is trimmed, and swap() matches
    // records by this trimmed text.
    const RowSet rs = m_c.query(QStringLiteral(" SELECT * from SETCOL WHERE  BILLNAME = ?  AND USERID = '0001'  AND PROGRAMNAME = ?"
                                               "  ORDER BY CAST(ID AS INTEGER), ID"),
                                {m_bill, m_prog});
    m_rows.clear();
    for (int r = 0; r < rs.size(); ++r) {
        auto s = [&](const char* col) { return rs.value(r, QLatin1String(col)).toString(); };
        GridLayoutRow row;
        row.id = s("ID").trimmed();
        row.field = s("FEILDNAME");
        row.caption = s("CHINESENAME");
        row.width = s("LEN");
        // readOnly keeps the raw FABC text.
        row.readOnly = s("FABC");
        row.group = s("FGROUP");
        row.showFlag = rs.value(r, QStringLiteral("SHOWFLAG")).toInt();
        row.defaultCaption = s("QSCHINESENAME");
        row.defaultWidth = s("QSLEN");
        row.defaultShowFlag = rs.value(r, QStringLiteral("QSSHOWFLAG")).toInt();
        m_rows << row;
    }
    // Only the first row's HAVEGROUP decides; an empty layout has no groups.
    m_hasGroups = !rs.isEmpty() && rs.value(0, QStringLiteral("HAVEGROUP")).toInt() != 0;
}

bool GridLayoutEditor::swap(int a, int b)
{
    // An index out of range on either side is refused without touching the database.
    if (a < 0 || b < 0 || a >= m_rows.size() || b >= m_rows.size())
        return false;
    const QString x = m_rows[a].id, y = m_rows[b].id;
    const QString set = QStringLiteral("UPDATE SETCOL SET ID = ? WHERE BILLNAME = ? AND PROGRAMNAME = ? AND USERID = '0001' AND ID = ?");
    Transaction t(m_c);
    // Trace for IDs "03" and "04": a's record moves to "999", b's record takes "03", then the
    // parked record takes "04". Parking the first record keeps the two from ever sharing an ID.
    m_c.exec(set, {QStringLiteral("999"), m_bill, m_prog, x});
    m_c.exec(set, {x, m_bill, m_prog, y});
    m_c.exec(set, {y, m_bill, m_prog, QStringLiteral("999")});
    t.commit();
    // Each row takes the other's ID, then the rows trade places, so slot a still holds ID x and
    // slot b holds ID y, and the list stays in ID order.
    m_rows[a].id = y;
    m_rows[b].id = x;
    m_rows.swapItemsAt(a, b);
    return true;
}

// Row 0 cannot move up, and -1 is refused as well.
bool GridLayoutEditor::moveUp(int row) { return row > 0 && swap(row, row - 1); }
// The last row cannot move down.
bool GridLayoutEditor::moveDown(int row) { return row >= 0 && row + 1 < m_rows.size() && swap(row, row + 1); }

void GridLayoutEditor::restoreDefaults()
{
    // Only the rows in memory change.
    for (GridLayoutRow& r : m_rows) {
        r.width = r.defaultWidth;
        r.caption = r.defaultCaption;
        r.showFlag = r.defaultShowFlag;
    }
}

bool GridLayoutEditor::save()
{
    // Every width is checked before the transaction opens, so one bad width writes nothing. " 12 "
    // passes as 12; "12.5", an empty text and 501 fail.
    for (const GridLayoutRow& r : m_rows) {
        bool ok = false;
        const int width = r.width.trimmed().toInt(&ok);
        if (!ok || width < 0 || width > kMaxGridColumnWidth) {
            warn(QStringLiteral("列“%1”的列宽必须是0到%2之间的整数！")
                     .arg(r.caption.isEmpty() ? r.field : r.caption)
                     .arg(kMaxGridColumnWidth));
            return false;
        }
    }
    Transaction t(m_c);
    for (const GridLayoutRow& r : m_rows) {
        // The width is written trimmed and the shown flag as 1 or 0.
        const QVariantList v{r.width.trimmed(), r.caption, r.showFlag ? 1 : 0};
        m_c.exec(QStringLiteral("UPDATE SETCOL SET LEN = ?, CHINESENAME = ?, SHOWFLAG = ? WHERE BILLNAME = ? AND "
                                "PROGRAMNAME = ? AND USERID = '0001' AND ID = ?"),
                 v + QVariantList{m_bill, m_prog, r.id});
        // Other operators' rows are matched by field rather than by ID, so their own order and
        // group stay as they are.
        m_c.exec(QStringLiteral("UPDATE SETCOL SET LEN = ?, CHINESENAME = ?, SHOWFLAG = ? WHERE BILLNAME = ? AND "
                                "PROGRAMNAME = ? AND FEILDNAME = ? AND USERID <> '0001'"),
                 v + QVariantList{m_bill, m_prog, r.field});
    }
    // Returning true lets the dialog accept; false keeps it open.
    m_c.call(QStringLiteral("UpDatePriceQX"));
    t.commit();
    return true;
}

// ---- tree layout editor ----------------------------------------------------------------------------

TreeLayoutEditor::TreeLayoutEditor(Connection& c, const QString& billName, const QString& programName)
    : m_c(c), m_bill(billName), m_prog(programName)
{
    reload();
}

void TreeLayoutEditor::reload()
{
    // The list position follows the stored DBINDEX order.
    const RowSet rs = m_c.query(QStringLiteral(" SELECT * from SETCOLDBTREE WHERE  BILLNAME = ?  AND PROGRAMNAME = ?  ORDER BY DBIndex"),
                                {m_bill, m_prog});
    m_rows.clear();
    for (int r = 0; r < rs.size(); ++r) {
        TreeLayoutRow row;
        row.field = rs.value(r, QStringLiteral("FEILDNAME")).toString();
        row.caption = rs.value(r, QStringLiteral("DBCAPTION")).toString();
        row.defaultCaption = rs.value(r, QStringLiteral("QSDBCAPTION")).toString();
        row.index = rs.value(r, QStringLiteral("DBINDEX")).toInt();
        row.colIndex = rs.value(r, QStringLiteral("DBCOLINDEX")).toInt();
        row.width = rs.value(r, QStringLiteral("DBWIDTH")).toInt();
        row.visible = rs.value(r, QStringLiteral("DBVISIBLE")).toInt() != 0;
        m_rows << row;
    }
}

void TreeLayoutEditor::update(int row, const QString& column, const QVariant& value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // The column name is pasted into the statement text, not bound as a value; callers pass only
    // DBCAPTION, DBWIDTH or DBVISIBLE.
    m_c.exec(QStringLiteral("UPDATE SETCOLDBTREE SET %1 = ? WHERE BILLNAME = ? AND PROGRAMNAME = ? AND FEILDNAME = ?").arg(column),
             {value, m_bill, m_prog, m_rows[row].field});
}

void TreeLayoutEditor::setCaption(int row, const QString& caption)
{
    update(row, QStringLiteral("DBCAPTION"), caption);
    // The database is written first; if exec throws, the row in memory keeps its old value.
    m_rows[row].caption = caption;
}

void TreeLayoutEditor::setWidth(int row, int width)
{
    update(row, QStringLiteral("DBWIDTH"), width);
    m_rows[row].width = width;
}

void TreeLayoutEditor::setVisible(int row, bool visible)
{
    update(row, QStringLiteral("DBVISIBLE"), visible ? 1 : 0);
    m_rows[row].visible = visible;
}

bool TreeLayoutEditor::swap(int a, int b)
{
    if (a < 0 || b < 0 || a >= m_rows.size() || b >= m_rows.size())
        return false;
    const int x = m_rows[a].index, y = m_rows[b].index;
    const QString set = QStringLiteral("UPDATE SETCOLDBTREE SET DBINDEX = ?, DBCOLINDEX = ? WHERE BILLNAME = ? AND PROGRAMNAME = ? AND FEILDNAME = ?");
    Transaction t(m_c);
    // Both index columns get the same value, so DBCOLINDEX follows DBINDEX. Indexes 2 and 3 trade,
    // so row a gets 3 and row b gets 2; then the rows swap places, keeping the list in ascending
    // index order.
    m_c.exec(set, {y, y, m_bill, m_prog, m_rows[a].field});
    m_c.exec(set, {x, x, m_bill, m_prog, m_rows[b].field});
    t.commit();
    m_rows[a].index = m_rows[a].colIndex = y;
    m_rows[b].index = m_rows[b].colIndex = x;
    m_rows.swapItemsAt(a, b);
    return true;
}

bool TreeLayoutEditor::moveUp(int row) { return row > 0 && swap(row, row - 1); }
bool TreeLayoutEditor::moveDown(int row) { return row >= 0 && row + 1 < m_rows.size() && swap(row, row + 1); }

void TreeLayoutEditor::restoreDefaults()
{
    // With no WHERE, this covers every window's rows; reload() then re-reads this window's rows.
    m_c.exec(QStringLiteral("update SETCOLDBTREE set DBVisible=QSDBVisible,DBIndex=QSDBIndex,DBColIndex=QSDBColIndex,"
                            "DBWidth=QSDBWidth,DBCaption=QSDBCaption "));
    reload();
}

// Only the procedure runs here; every edit has already been written.
void TreeLayoutEditor::confirm() { m_c.call(QStringLiteral("UpDatePriceQX")); }

// ---- import ----------------------------------------------------------------------------------------

QString layoutNameOfFile(const QString& fileName)
{
    // The cut is at the later of both separators, or -1 when there is none. "d:\\cfg/FormA.txt"
    // gives base "FormA.txt" and the result "FormA"; a base of four characters or fewer gives an
    // empty name, which import refuses.
    const int cut = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const QString base = fileName.mid(cut + 1);
    return base.left(std::max<qsizetype>(0, base.size() - 4));
}

namespace {

// One import writes at most this many columns: the grid editor's moves park a row at "999" for a moment.
constexpr int kMaxImportColumns = 500;
// A column line holds a field name, a width, a title, a flag and a group: a few hundred bytes at most.
constexpr int kMaxLineBytes = 2048;

// The lines of a text file, read a block at a time; CR LF, LF and CR all end a line.
class LineReader {
public:
    explicit LineReader(QFile& f) : m_f(f) {}
    // The next line's bytes; false at the end of the file. Throws when a line is longer than kMaxLineBytes.
    bool next(QByteArray& line)
    {
        // The caller's buffer is cleared on each call.
        line.clear();
        while (true) {
            if (m_at >= m_block.size()) {
                // Reads 64 KiB blocks.
                m_block = m_f.read(1 << 16);
                m_at = 0;
                if (m_block.isEmpty()) {
                    if (m_f.error() != QFileDevice::NoError)
                        throw KxError(QStringLiteral("读取文件出错：%1").arg(m_f.fileName()));
                    // At end of file, an unterminated last line is returned once and counted as a
                    // line; every later call gets false.
                    if (line.isEmpty() && m_atEnd)
                        return false;
                    m_atEnd = true;
                    ++m_number;
                    return !line.isEmpty();
                }
            }
            const char ch = m_block[m_at++];
            // m_skipLf outlives the block, so a CR at the end of one block and an LF at the start
            // of the next still end a single line.
            if (m_skipLf) {
                m_skipLf = false;
                if (ch == '\n')
                    continue;
            }
            if (ch == '\r' || ch == '\n') {
                m_skipLf = ch == '\r';
                // m_number counts finished lines, so the line still being read is m_number + 1 in
                // the error message.
                ++m_number;
                return true;
            }
            line.append(ch);
            // The limit counts bytes, not characters.
            if (line.size() > kMaxLineBytes)
                throw KxError(QStringLiteral("列设置文件第%1行太长，这不是列设置文件，没有导入。").arg(m_number + 1));
        }
    }
    int number() const { return m_number; }

private:
    QFile& m_f;
    QByteArray m_block;
    qsizetype m_at = 0;
    bool m_skipLf = false;
    bool m_atEnd = false;
    int m_number = 0;
};

} // namespace

int ImportColumnSettings(Connection& c, const QString& fileName, const QString& programName)
{
    // A blank file name is refused before any layout name is derived from it.
    if (fileName.trimmed().isEmpty())
        throw KxError(QStringLiteral("请先选择外部文件"));
    const QString bill = layoutNameOfFile(fileName);
    if (bill.isEmpty())
        throw KxError(QStringLiteral("文件名不能作为列设置的名称：%1").arg(fileName));
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw KxError(QStringLiteral("不能打开文件：%1").arg(fileName));
    // Every line is checked before anything is written: a file that is not a column-setting text
    // (another file chosen by mistake, a damaged one) leaves the layout as it was.
    LineReader reader(f);
    QByteArray bytes;
    QList<QStringList> cols;
    bool groups = false;
    // An empty line comes back as empty bytes and is skipped below; n is the line's number counted
    // from 1.
    while (reader.next(bytes)) {
        const int n = reader.number();
        // Control bytes other than tab mark the file as not text; CR and LF never reach this
        // point.
        for (char ch : bytes)
            if (uchar(ch) < 0x20 && ch != '\t')
                throw KxError(QStringLiteral("列设置文件第%1行含有非文本的字符，这不是列设置文件，没有导入。").arg(n));
        // Chinese in GBK is hardly ever valid UTF-8 as well: a line that is holds UTF-8 text.
        bool wide = false;
        for (char ch : bytes)
            wide = wide || uchar(ch) >= 0x80;
        // Pure ASCII lines skip this test, since they read the same in both encodings. A line with
        // high bytes that decodes as UTF-8 without error is refused.
        if (wide) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString asUtf8 = utf8.decode(bytes);
            if (!utf8.hasError())
                throw KxError(QStringLiteral("列设置文件第%1行是UTF-8编码的文本，请另存为GBK（ANSI）编码后再导入。").arg(n));
        }
        // A replacement character in the result is taken as bytes that are not GBK.
        const QString line = gbk::decode(bytes);
        if (line.contains(QChar::ReplacementCharacter))
            throw KxError(QStringLiteral("列设置文件第%1行不是GBK编码的文本，没有导入。").arg(n));
        // Runs of tabs give no empty fields, and fields made only of spaces are dropped after
        // trimming.
        QStringList fields = line.split(u'\t', Qt::SkipEmptyParts);
        for (QString& s : fields)
            s = s.trimmed();
        fields.removeAll(QString());
        if (fields.isEmpty())
            continue;   // empty or tabs only
        // Fields after the fifth are ignored.
        fields = fields.mid(0, 5);
        if (fields.size() < 4)
            throw KxError(QStringLiteral("列设置文件第%1行的格式不对：每行应有字段名、列宽、列名称和只读标志（F或T），"
                                         "可以再有列分组，用Tab分开。没有导入。").arg(n));
        bool whole = false;
        // The width text must be a whole number: "12" passes, "12.0" fails.
        const int width = fields[1].toInt(&whole);
        if (!whole)
            throw KxError(QStringLiteral("列设置文件第%1行的列宽“%2”不是整数，没有导入。").arg(n).arg(fields[1]));
        if (width < 0 || width > kMaxGridColumnWidth)
            throw KxError(QStringLiteral("列设置文件第%1行的列宽“%2”超出范围（0到%3），没有导入。")
                              .arg(n)
                              .arg(fields[1])
                              .arg(kMaxGridColumnWidth));
        if (fields[3] != u"F" && fields[3] != u"T")
            throw KxError(QStringLiteral("列设置文件第%1行的只读标志“%2”应为F或T，没有导入。").arg(n).arg(fields[3]));
        // Lengths count QChar units. Index 3 is left out because the flag was already checked for
        // its exact values.
        const struct {
            int index;
            const char* name;
            int max;
        } limits[] = {{0, "字段名", 80}, {1, "列宽", 10}, {2, "列名称", 100}, {4, "列分组", 100}};
        for (const auto& l : limits)
            if (l.index < fields.size() && fields[l.index].size() > l.max)
                throw KxError(QStringLiteral("列设置文件第%1行的%2太长（最多%3个字符），没有导入。")
                                  .arg(n)
                                  .arg(QString::fromUtf8(l.name))
                                  .arg(l.max));
        // One line with a group sets HAVEGROUP on every imported row.
        if (fields.size() >= 5)
            groups = true;
        // Padding makes fl[4] exist below, as an empty group.
        while (fields.size() < 5)
            fields << QString();
        // The check comes before appending, so the 501st column line throws.
        if (cols.size() == kMaxImportColumns)
            throw KxError(QStringLiteral("列设置文件超过%1列，一次最多导入%1列，没有导入。").arg(kMaxImportColumns));
        cols << fields;
    }
    if (cols.isEmpty())
        throw KxError(QStringLiteral("列设置文件中没有任何列，没有导入。"));
    Transaction t(c);
    // This deletes every row of the window's layout, for every edition and operator, not only
    // programName's.
    c.exec(QStringLiteral("DELETE FROM SETCOL WHERE BILLNAME = ?"), {bill});
    int n = 0;
    for (const QStringList& fl : cols) {
        ++n;
        // IDs run "01", "02", and so on in file order, and every row is shown. QSLEN and
        // QSCHINESENAME take the file's width text and title, and QSSHOWFLAG is 1.
        c.exec(QStringLiteral("INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, FEILDNAME, LEN, CHINESENAME, FABC, "
                              "FGROUP, SHOWFLAG, HAVEGROUP, QSLEN, QSCHINESENAME, QSSHOWFLAG) "
                              "VALUES (?, ?, '0001', ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, 1)"),
               {bill, programName, twoDigits(n), fl[0], fl[1], fl[2], fl[3], fl[4], groups ? 1 : 0, fl[1], fl[2]});
    }
    c.call(QStringLiteral("UpDatePriceQX"));
    t.commit();
    // n equals the number of lines accepted, cols.size().
    return n;
}

} // namespace kx
