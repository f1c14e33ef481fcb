#pragma once
// Importing goods, vendors or clients from a worksheet: the pairing of database fields with sheet
// columns, the staging of the sheet's rows with their reject tests, and the insert in one transaction.
#include "support/errors.h"
#include "support/sheetreader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kx {

class Connection;

struct ImportField {
    QString fieldName;
    QString caption;
    bool must = false;
    int pos = 0;   // place in the field list as it was filled
};

struct ImportColumn {
    QString name;
    int pos = 0;   // the sheet column
};

struct ImportPair {
    int s = 0;     // field position
    int e = 0;     // column position
    QString caption;
    QString column;
    QString fieldName;
    bool must = false;
};

// The fields a target table offers for import, from the dictionary (ExeclIn = 1).
QList<ImportField> readImportDictionary(Connection& c, const QString& target);

class ImportPairing {
public:
    void reset(const QList<ImportField>& dictionary, const QStringList& sheetColumns);

    // Pairs the field and the column at these rows of their lists; an empty result when done, otherwise
    // the message to show ("请选择数据库字段", "请选择EXCEL表字段").
    QString pair(int fieldRow, int columnRow);
    // Pairs every field with the first column of exactly its caption, fields taken from last to first.
    // Returns the number of pairings added.
    int defaultPair();
    // Puts the two names of a pairing back at their places and drops the pairing.
    void undo(int pairRow);
    // Captions of the mandatory fields not paired.
    QStringList missingMandatory() const;

    const QList<ImportField>& fields() const { return m_fields; }
    const QList<ImportColumn>& columns() const { return m_columns; }
    const QList<ImportPair>& pairs() const { return m_pairs; }

private:
    QList<ImportField> m_dictionary;
    QList<ImportField> m_fields;
    QList<ImportColumn> m_columns;
    QList<ImportPair> m_pairs;
};

struct ImportRow {
    QString key;
    QStringList values;   // in pairing order
    int line = 0;         // the sheet's data row it came from, counted from 1
};

struct ImportStage {
    QString target;
    QString keyColumn;            // GOODSID, VENDORID, CLIENTID
    QStringList fieldNames;       // in pairing order
    QStringList captions;
    QList<bool> must;             // the dictionary's mandatory fields, in pairing order
    QList<ImportRow> rows;
    QStringList rejects;
};

// The key column of an import target: the table name with "ID".
QString importKeyColumn(const QString& target);

// Stages the sheet's rows, each with a new key of the target. A row is moved to the rejects, with one
// line per reason, when its code is empty, repeats an earlier row's or exists, its area or category is
// missing, a mandatory field is empty, a text is longer than its column or a figure is no number the
// books hold. Rows without any value are skipped. A key that cannot be taken raises a KxError; nothing
// is staged then.
ImportStage stageImport(Connection& c, const QString& target, const Sheet& sheet, const ImportPairing& pairing);

// Inserts the staged rows in one transaction (goods also get their base-unit row) and returns their number.
// The rows are judged again first, as the operator may have changed them in the grid: a row that would be
// rejected now raises a KxError naming it, and nothing is written. Any failure rolls back everything and
// raises.
int insertImport(Connection& c, const ImportStage& stage);

// Raised by insertImport for staged rows that cannot be added; the message lists them as the reject list does.
class ImportRefused : public KxError {
public:
    using KxError::KxError;
};

} // namespace kx
