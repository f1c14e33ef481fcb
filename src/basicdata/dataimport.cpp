/*
 * Reads which fields of a target table may be imported, lets ImportPairing pair those fields with
 * sheet columns, stages the sheet's rows against the pairs, and inserts them. The pairing moves a
 * field and a column out of their lists into a pair, and undo puts them back by their saved pos.
 * stageImport gives every non-blank row a key and then runs RowJudge on each row. insertImport
 * builds a fresh RowJudge, judges every staged row again, and writes inside one transaction only
 * when none is refused. RowJudge remembers the codes and barcodes it has already seen, so rows are
 * judged in order and each pass needs a new judge.
 */
#include "basicdata/dataimport.h"

#include "app/routines.h"
#include "data/connection.h"
#include "data/dialect.h"
#include "support/errors.h"
#include "support/figures.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kx {

namespace {

// The same trim and upper-casing the queries apply with UPPER(TRIM(...)), so a sheet value " a1"
// matches a stored "A1 ".
QString norm(const QString& code)
{
    return code.trimmed().toUpper();
}

// First name equal ignoring case; -1 when none is.
int fieldIndex(const QStringList& names, const QString& name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Numeric columns of a table, upper-cased.
QSet<QString> numericColumns(Connection& c, const QString& table)
{
    QSet<QString> out;
    // The Postgres catalogue is searched with the table name lower-cased; the other engine gets it
    // upper-cased.
    if (c.dialect().isPostgres()) {
        const RowSet r = c.query(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_name = ? "
                                                "AND data_type IN ('smallint','integer','bigint','numeric','real','double precision')"),
                                 {table.toLower()});
        for (int i = 0; i < r.size(); ++i)
            out.insert(r.value(i, 0).toString().toUpper());
    } else {
        const RowSet r = c.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table.toUpper()});
        for (int i = 0; i < r.size(); ++i) {
            const QString type = r.value(i, 1).toString().toUpper();
            // Matches declared types by substring: "BIGINT" contains INT and "DECIMAL(10,2)"
            // contains DEC, so both count as numeric.
            if (type.contains(QLatin1String("INT")) || type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("REAL"))
                || type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("DEC")) || type.contains(QLatin1String("FLOA")))
                out.insert(r.value(i, 0).toString().toUpper());
        }
    }
    return out;
}

// A control character other than the tab: nothing an operator types, and the server refuses a NUL.
bool hasControlCharacter(const QString& text)
{
    // Line feeds and carriage returns count too, so a cell holding several lines is refused; only
    // the tab is let through.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar ch) { return ch.category() == QChar::Other_Control && ch != QLatin1Char('\t'); });
}

bool exists(Connection& c, const QString& sql, const QString& value)
{
    // The value is normalised here to match the UPPER(TRIM(...)) side of each query.
    return !c.query(sql, {norm(value)}).isEmpty();
}

// Inserts after every item whose pos is at most the new one's, so the list stays sorted by pos.
// For positions 0, 2, 5 and a new 3, the item lands at index 2.
template <typename T>
void insertByPos(QList<T>& list, T item)
{
    int at = 0;
    while (at < list.size() && list[at].pos <= item.pos)
        ++at;
    list.insert(at, item);
}

} // namespace

// pos is the row's place in the result, which is the order the fields are listed in.
QList<ImportField> readImportDictionary(Connection& c, const QString& target)
{
    const RowSet r = c.query(QStringLiteral("SELECT FIELDNAME, CHINESENAME, EXECLINMUST FROM SYS_DICTTABLE "
                                            "WHERE UPPER(TABLENAME) = ? AND EXECLIN = 1"),
                             {target.toUpper()});
    QList<ImportField> out;
    for (int i = 0; i < r.size(); ++i) {
        ImportField f;
        f.fieldName = r.value(i, 0).toString().trimmed();
        f.caption = r.value(i, 1).toString().trimmed();
        f.must = r.value(i, 2).toInt() == 1;
        f.pos = i;
        out << f;
    }
    return out;
}

// The whole dictionary is kept for undo. Field positions are renumbered 0..n-1, column positions
// are the sheet indexes, and earlier pairs are dropped.
void ImportPairing::reset(const QList<ImportField>& dictionary, const QStringList& sheetColumns)
{
    m_dictionary = dictionary;
    m_fields = dictionary;
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i].pos = i;
    m_columns.clear();
    for (int i = 0; i < sheetColumns.size(); ++i)
        m_columns << ImportColumn{sheetColumns[i], i};
    m_pairs.clear();
}

QString ImportPairing::pair(int fieldRow, int columnRow)
{
    if (fieldRow < 0 || fieldRow >= m_fields.size())
        return QStringLiteral("请选择数据库字段");
    if (columnRow < 0 || columnRow >= m_columns.size())
        return QStringLiteral("请选择EXCEL表字段");
    // Both entries leave their lists, so neither can be paired a second time.
    const ImportField f = m_fields.takeAt(fieldRow);
    const ImportColumn col = m_columns.takeAt(columnRow);
    m_pairs << ImportPair{f.pos, col.pos, f.caption, col.name, f.fieldName, f.must};
    return QString();
}

int ImportPairing::defaultPair()
{
    int added = 0;
    // Runs from the last field down because pair removes field i, and the fields before it keep
    // their indexes. Each field takes only the first column whose name equals its caption, and
    // that column is then gone for later fields.
    for (int i = m_fields.size() - 1; i >= 0; --i) {
        for (int j = 0; j < m_columns.size(); ++j) {
            if (m_columns[j].name == m_fields[i].caption) {
                pair(i, j);
                ++added;
                break;
            }
        }
    }
    return added;
}

void ImportPairing::undo(int pairRow)
{
    if (pairRow < 0 || pairRow >= m_pairs.size())
        return;
    const ImportPair p = m_pairs.takeAt(pairRow);
    // The field is found in the dictionary by caption and field name, so it comes back with its
    // must flag at its old position p.s.
    for (const ImportField& f : m_dictionary)
        if (f.caption == p.caption && f.fieldName == p.fieldName) {
            ImportField back = f;
            back.pos = p.s;
            insertByPos(m_fields, back);
            break;
        }
    // The column returns at its sheet position p.e.
    insertByPos(m_columns, ImportColumn{p.column, p.e});
}

QStringList ImportPairing::missingMandatory() const
{
    QStringList out;
    for (const ImportField& f : m_fields)
        if (f.must)
            out << f.caption;
    return out;
}

QString importKeyColumn(const QString& target)
{
    // For example "goods" gives "GOODSID".
    return target.toUpper() + QStringLiteral("ID");
}

namespace {

// The reject tests of the staged rows, run when the sheet is staged and again before the insert.
class RowJudge {
public:
    // m_goods needs the target already upper-cased, which stageImport does. The reference column
    // is LCODE for goods and AREAID otherwise.
    RowJudge(Connection& c, const ImportStage& st) : m_c(c), m_st(st), m_goods(st.target == QLatin1String("GOODS"))
    {
        m_codeAt = fieldIndex(st.fieldNames, QStringLiteral("CODE"));
        m_refAt = fieldIndex(st.fieldNames, m_goods ? QStringLiteral("LCODE") : QStringLiteral("AREAID"));
        // A scanned barcode finds one goods: a barcode already on a goods, or on an earlier row, is refused.
        m_barcodeAt = m_goods ? fieldIndex(st.fieldNames, QStringLiteral("ENGLISHINAME")) : -1;
        m_numeric = numericColumns(c, st.target);
        // Looked up below by lower-cased column name; a missing or zero limit means no length
        // test.
        m_limits = c.dialect().textLimits(c, st.target);
    }

    // The reasons the row cannot be added, each ending in ":" as the reject list shows it.
    QStringList reasons(const ImportRow& row)
    {
        QStringList out;
        QSet<int> unreadable;   // cells not looked up in the books either
        // For each column the first test that applies ends its checks: control character, empty,
        // figure, then length. Numeric columns never get the length test.
        for (int i = 0; i < m_st.fieldNames.size(); ++i) {
            const QString& v = row.values.at(i);
            const QString place = figurePlace(row.line, m_st.captions[i]);
            if (hasControlCharacter(v)) {
                out << place + QStringLiteral("的文字含有控制字符:");
                unreadable.insert(i);
                continue;
            }
            if (v.isEmpty()) {
                // The code, the category and the area have reasons of their own below.
                if (m_st.must.value(i) && i != m_codeAt && i != m_refAt)
                    out << place + QStringLiteral("不能为空:");
                continue;
            }
            if (m_numeric.contains(m_st.fieldNames[i].toUpper())) {
                // Figures the books cannot hold ("NaN", "inf", 1e308, text) are named by row and column.
                if (const FigureProblem p = parseFigure(v, nullptr); p != FigureProblem::None)
                    out << figureRefusal(place, v, p) + QLatin1Char(':');
                continue;
            }
            const int limit = m_limits.value(m_st.fieldNames[i].toLower(), 0);
            // Counted in code points, so with limit 10 a text of ten Chinese characters passes,
            // and a character outside the basic plane counts once.
            if (limit > 0 && v.toUcs4().size() > limit)
                out << place + QStringLiteral("的文字超过%1个字符:").arg(limit);
        }
        // A code is remembered even when the row is refused for other reasons, so a later row with
        // the same code is reported as a repeat.
        if (m_codeAt >= 0 && !unreadable.contains(m_codeAt)) {
            const QString& code = row.values[m_codeAt];
            if (code.isEmpty())
                out << QStringLiteral("编号不能为空:");
            else if (m_codes.contains(norm(code)))
                out << QStringLiteral("编号与前面的记录重复:");
            else if (exists(m_c, QStringLiteral("SELECT 1 FROM ") + m_st.target + QStringLiteral(" WHERE UPPER(TRIM(CODE)) = ?"), code))
                out << QStringLiteral("编号已经存在:");
            if (!code.isEmpty())
                m_codes.insert(norm(code));
        }
        // An empty category or area is looked up like any other value and is reported as not found
        // when no row matches.
        if (m_refAt >= 0 && !unreadable.contains(m_refAt)
            && !exists(m_c,
                       m_goods ? QStringLiteral("SELECT 1 FROM GOODSTYPE WHERE UPPER(TRIM(LCODE)) = ?")
                               : QStringLiteral("SELECT 1 FROM AREA WHERE UPPER(TRIM(LCODE)) = ?"),
                       row.values[m_refAt]))
            out << (m_goods ? QStringLiteral("配件类别编号没有找到:") : QStringLiteral("地区编号没有找到:"));
        // Unlike codes, a barcode is remembered only when the row has no reason so far, so a
        // refused row does not block a later row with the same barcode.
        if (m_barcodeAt >= 0 && !unreadable.contains(m_barcodeAt) && !row.values[m_barcodeAt].isEmpty()) {
            const QString barcode = norm(row.values[m_barcodeAt]);
            if (m_barcodes.contains(barcode)
                || exists(m_c, QStringLiteral("SELECT 1 FROM GOODS WHERE UPPER(TRIM(ENGLISHINAME)) = ?"), barcode))
                out << QStringLiteral("条码已经存在:");
            else if (out.isEmpty())
                m_barcodes.insert(barcode);
        }
        return out;
    }

    // Exposed so the insert converts exactly the columns that were judged as figures.
    const QSet<QString>& numeric() const { return m_numeric; }

private:
    Connection& m_c;
    const ImportStage& m_st;
    bool m_goods;
    int m_codeAt = -1, m_refAt = -1, m_barcodeAt = -1;
    QSet<QString> m_numeric;
    QHash<QString, int> m_limits;
    QSet<QString> m_codes, m_barcodes;
};

} // namespace

// Cells are read at each pair's sheet column and trimmed; a short sheet row gives empty cells, and
// line counts data rows from 1.
ImportStage stageImport(Connection& c, const QString& target, const Sheet& sheet, const ImportPairing& pairing)
{
    ImportStage st;
    st.target = target.toUpper();
    st.keyColumn = importKeyColumn(target);
    for (const ImportPair& p : pairing.pairs()) {
        st.fieldNames << p.fieldName;
        st.captions << p.caption;
        st.must << p.must;
    }

    QList<ImportRow> rows;
    for (int line = 0; line < sheet.rows.size(); ++line) {
        const QStringList& cells = sheet.rows.at(line);
        ImportRow row;
        row.line = line + 1;
        bool any = false;
        for (const ImportPair& p : pairing.pairs()) {
            const QString v = cells.value(p.e).trimmed();
            any = any || !v.isEmpty();
            row.values << v;
        }
        if (any)
            rows << row;
    }
    // A key that cannot be taken stops the staging with the key service's message.
    for (ImportRow& row : rows)
        row.key = NextKeyValue(c, st.target);

    RowJudge judge(c, st);
    for (const ImportRow& row : rows) {
        // Each reason makes its own reject line followed by the comma-joined values, so a row with
        // two reasons appears twice.
        const QStringList reasons = judge.reasons(row);
        if (reasons.isEmpty())
            st.rows << row;
        const QString values = row.values.join(QLatin1Char(','));
        for (const QString& r : reasons)
            st.rejects << r + values;
    }
    return st;
}

int insertImport(Connection& c, const ImportStage& st)
{
    // Nothing is judged and no transaction opens for an empty stage.
    if (st.rows.isEmpty())
        return 0;
    // The grid may have changed a staged row: every row is judged again before anything is written.
    RowJudge judge(c, st);
    QStringList refused;
    for (const ImportRow& row : st.rows) {
        const QString values = row.values.join(QLatin1Char(','));
        for (const QString& r : judge.reasons(row))
            refused << r + values;
    }
    if (!refused.isEmpty())
        throw ImportRefused(refused.join(QLatin1Char('\n')));
    const QSet<QString>& numeric = judge.numeric();
    // Key column first, then the fields in pairing order; the params below follow the same order.
    QStringList cols{st.keyColumn};
    cols += st.fieldNames;
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO ") + st.target + QStringLiteral(" (") + cols.join(QLatin1Char(','))
                        + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QStringLiteral(")");
    const bool goods = st.target == QLatin1String("GOODS");
    const int unitAt = fieldIndex(st.fieldNames, QStringLiteral("UNIT"));

    Transaction t(c);
    for (int r = 0; r < st.rows.size(); ++r) {
        const ImportRow& row = st.rows[r];
        QVariantList params{row.key};
        for (int i = 0; i < st.fieldNames.size(); ++i) {
            const QString v = row.values.value(i).trimmed();
            if (numeric.contains(st.fieldNames[i].toUpper())) {
                // An empty figure is written as 0.0, and any other figure is converted with its
                // row and column as the place.
                params << (v.isEmpty() ? 0.0 : readFigure(v, figurePlace(row.line, st.captions[i])));
            } else {
                // An empty text is written as null.
                params << (v.isEmpty() ? QVariant() : QVariant(v));
            }
        }
        c.exec(sql, params);
        // A goods row with a unit also gets a GOODSUNIT row with its own new key, unit type 1 and
        // rate 1.
        if (goods && unitAt >= 0 && !row.values[unitAt].isEmpty())
            c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, ?, 1)"),
                   {row.key, NextKeyValue(c, QStringLiteral("GOODSUNIT")), row.values[unitAt]});
    }
    // Nothing is committed unless every row and every unit row has been written.
    t.commit();
    return int(st.rows.size());
}

} // namespace kx
