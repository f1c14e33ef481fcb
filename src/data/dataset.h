#pragma once
// The dataset: a client-side row cache over one SELECT, with fields, a browse/edit/insert state machine,
// navigation, locate, filter, bookmarks, master-detail parameters and a pending-change delta that is written
// back by key (at once on post, or cached and applied in one transaction).
#include "data/connection.h"
#include "support/errors.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kx {

class DataSet;

enum class FieldType { Unknown, String, Integer, Float, Bool, Date, DateTime, Blob };
// Data: a column of the result. Calculated: set by the on-calc handler. Lookup: read from another dataset by key.
enum class FieldKind { Data, Calculated, Lookup };

// One field of a dataset. Owned by the dataset; the pointer stays valid across close/open/refresh as long as
// the field exists in the result (its display properties are kept too, like persistent fields).
class Field {
public:
    const QString& name() const { return m_name; }
    FieldType type() const { return m_type; }
    FieldKind kind() const { return m_kind; }
    DataSet* dataSet() const { return m_ds; }
    // Position among all fields (data fields first, in result order, then calculated and lookup fields).
    int index() const { return m_index; }

    // Display properties. The label defaults to the name; the width (in characters) to 0 (view decides).
    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString& s) { m_label = s; }
    int displayWidth() const { return m_width; }
    void setDisplayWidth(int w) { m_width = w; }
    // Number formats "0.00", "#,##0.00", "0"; date formats "yyyy-mm-dd" (m as month, as the designers wrote it).
    const QString& displayFormat() const { return m_format; }
    // Figures: "0.00", "#,##0.00" ...; a zero section says how zero shows ("##,###.00;-##,###.00;#;#" shows it
    // as nothing; an empty one, as the positive section shows it); dates: "yyyy-MM-dd" ...; flags: "是;否" (1
    // shows the first name).
    void setDisplayFormat(const QString& f) { m_format = f; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool v);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool v) { m_readOnly = v; }
    // A required field must not be null (or blank text) when the row is posted.
    bool isRequired() const { return m_required; }
    void setRequired(bool v) { m_required = v; }
    // False keeps a data field out of INSERT/UPDATE statements (e.g. a column joined from another table).
    // Columns that the update table does not have are left out anyway.
    bool inUpdate() const { return m_inUpdate; }
    void setInUpdate(bool v) { m_inUpdate = v; }

    // Value of the current row (during a calc or filter call: of the row being computed or tested).
    QVariant value() const;
    // Sets the value; the dataset must be in edit or insert state (calculated fields: in the on-calc handler).
    // Throws KxError when the dataset is not editable or the field is read-only.
    void setValue(const QVariant& v);
    void clear() { setValue(QVariant()); }
    // The value when the row was read (or last applied); equals value() for an unchanged row, null for a new one.
    QVariant oldValue() const;
    bool isNull() const;

    // Typed reads. Null reads as "", 0, 0.0, false, an invalid date.
    QString asString() const;
    double asFloat() const;
    qlonglong asInteger() const;
    int asInt() const { return int(asInteger()); }
    // Reads 0/1 flag columns (and true/false text) as a Boolean.
    bool asBool() const;
    // From a PostgreSQL date or timestamp, or SQLite 'YYYY-MM-DD' / 'YYYY-MM-DD HH:MM:SS' text.
    QDate asDate() const;
    QDateTime asDateTime() const;
    void setAsString(const QString& s) { setValue(s); }
    void setAsFloat(double d) { setValue(d); }
    void setAsInteger(qlonglong i) { setValue(i); }
    // Written as 0/1.
    void setAsBool(bool b) { setValue(b ? 1 : 0); }
    void setAsDate(const QDate& d) { setValue(d); }

    // The value formatted for display with the display format.
    QString displayText() const;
    // Formats any value as this field would.
    QString formatValue(const QVariant& v) const;

    // Lookup fields: keyFields (";"-separated, in this dataset) matched against lookupKeyFields of
    // lookupDataSet; the value is lookupResultField of the matching row.
    DataSet* lookupDataSet() const { return m_lookupDs; }
    const QString& keyFields() const { return m_keyFields; }
    const QString& lookupKeyFields() const { return m_lookupKeys; }
    const QString& lookupResultField() const { return m_lookupResult; }

private:
    friend class DataSet;
    Field(DataSet* ds, const QString& name, FieldType type, FieldKind kind);

    DataSet* m_ds;
    QString m_name;
    FieldType m_type;
    FieldKind m_kind;
    int m_index = -1;
    int m_column = -1; // slot in the row's value vector
    QString m_label;
    int m_width = 0;
    QString m_format;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    bool m_inUpdate = true;
    bool m_defined = false; // added before open (in-memory, calculated or lookup), survives close
    DataSet* m_lookupDs = nullptr;
    QString m_keyFields, m_lookupKeys, m_lookupResult;
};

class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert, CalcFields };
    Q_ENUM(State)
    // Immediate: post and delete write to the database at once. Cached: they go to the pending delta,
    // sent by applyUpdates().
    enum class UpdateMode { Immediate, Cached };
    enum LocateOption { NoOptions = 0, CaseInsensitive = 1, PartialKey = 2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)
    // Identifies a row for gotoBookmark(); valid until close, refresh or requery.
    using Bookmark = quint64;

    explicit DataSet(Connection* connection = nullptr, QObject* parent = nullptr);
    ~DataSet() override;

    Connection* connection() const { return m_conn; }
    void setConnection(Connection* c);

    // ---- SQL and parameters -------------------------------------------------------------------------
    // SELECT text with named parameters (":BILLID"). Parameters keep their values when the text changes.
    const QString& sql() const { return m_sql; }
    void setSql(const QString& sql);
    // Names of the parameters in the text, upper case, in order of first appearance.
    QStringList paramNames() const;
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;

    // ---- Opening -------------------------------------------------------------------------------------
    // Runs the text and reads the rows; cursor on the first row. Without SQL text, opens an empty in-memory
    // dataset of the fields defined with addField(). Opening an open dataset does nothing.
    void open();
    // Drops rows and pending changes; state Inactive.
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    void setActive(bool a) { a ? open() : close(); }
    // Re-reads with the same parameters; pending changes are dropped; the cursor stays on the row with the
    // same key (or the same position) when there is one.
    void refresh();
    // Close and open again (cursor on the first row).
    void requery();

    // Fetching on demand: with a packet size > 0, open() reads only that many rows and keeps the statement
    // open; fetchMore() reads the next packet, fetchAll() the rest. Anything that needs every row (last(),
    // locate, a filter, writing, recordCount of a complete result) fetches the rest first. 0 (the default)
    // reads every row at open.
    void setPacketSize(int rows) { m_packetSize = rows; }
    int packetSize() const { return m_packetSize; }
    bool canFetchMore() const { return m_pending != nullptr; }
    int fetchMore(int rows = 0); // returns the number of rows read
    void fetchAll();
    // The sums of the named columns over every row the text gives with the current parameters, worked out
    // by the engine in one statement (rows not yet read included); a column the result lacks sums to 0.
    // Pending changes are not in them.
    QList<double> sumsOfResult(const QStringList& columns);

    // ---- Fields ------------------------------------------------------------------------------------
    // Define fields before open: an in-memory data field (used when there is no SQL text), a calculated field,
    // a lookup field. These survive close and open.
    Field* addField(const QString& name, FieldType type);
    Field* addCalcField(const QString& name, FieldType type);
    Field* addLookupField(const QString& name, FieldType type, const QString& keyFields, DataSet* lookupDataSet,
                          const QString& lookupKeyFields, const QString& lookupResultField);
    int fieldCount() const { return int(m_fields.size()); }
    Field* field(int index) const { return m_fields.at(size_t(index)).get(); }
    // Lookups ignore case. findField returns null; fieldByName throws KxError("字段“X”不存在").
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const;
    Field& operator[](const QString& name) const { return fieldByName(name); }
    QStringList fieldNames() const;
    // Visible fields in order (the columns a grid shows).
    QList<Field*> visibleFields() const;
    // Moves a field to another position (changes the column order of views).
    void moveField(Field* f, int newIndex);
    // Shortcuts on the current row.
    QVariant value(const QString& field) const { return fieldByName(field).value(); }
    void setValue(const QString& field, const QVariant& v) { fieldByName(field).setValue(v); }

    // ---- State and editing --------------------------------------------------------------------------
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool r) { m_readOnly = r; }
    // Whether rows may be changed at all (open and not read-only).
    bool canModify() const { return isActive() && !m_readOnly; }
    // A new row after the last one / before the current one, state Insert; the on-new-record handler sets defaults.
    void append();
    void insert();
    // State Edit on the current row. Does nothing when already editing; on an empty dataset it appends a row.
    void edit();
    // Ends Edit/Insert: checks required fields, runs before-post (may refuse by throwing: the dataset stays in
    // Edit/Insert), writes the row (immediate mode) or records it in the delta (cached mode). Does nothing in Browse.
    void post();
    // Drops the edits of the current row (an inserted row disappears). Does nothing in Browse.
    void cancel();
    // Deletes the current row (cancels an insert). Immediate mode: deleted in the database at once.
    void deleteRecord();
    // True when the current row in Edit/Insert has changed since edit()/append()/insert() (or since the defaults).
    bool isModified() const { return m_modified; }
    // Post when modified, otherwise cancel (an untouched new row is dropped). Every move does this first.
    void checkBrowseMode();
    // Adds many new rows after the last one in one step: row i takes values[i][k] in fields[k] (data
    // fields; the others stay null), checked and converted as a typed value is. No handler runs for them
    // (no new-record defaults, field changes or before-post): the caller gives every value. The rows
    // wait to be written as posted new rows do (cached mode) and the cursor ends on the last one; views
    // hear of them once. A refused value adds none of them.
    void appendRows(const QList<Field*>& fields, const std::vector<QVariantList>& values);

    // ---- Navigation -------------------------------------------------------------------------------
    void first();
    void prior();
    void next();
    void last();
    // Moves by n rows (negative: back); returns the rows actually moved.
    int moveBy(int n);
    // bof: on the first row after first()/prior() could go no further, or empty. eof likewise at the end.
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    // 1-based number of the current row in the (filtered) rows; 0 when empty.
    int recNo() const { return m_cur + 1; }
    // Moves to a 1-based row number (clamped).
    void moveTo(int recNo);
    // 0-based current row, -1 when empty (used by views).
    int currentRow() const { return m_cur; }
    void setCurrentRow(int row) { moveTo(row + 1); }
    // Rows visible through the filter (rows fetched so far when fetching on demand).
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }

    // ---- Locate, lookup, bookmarks, filter ---------------------------------------------------------
    // Finds the first row whose fields (";"-separated names) equal the values and makes it current.
    // With CaseInsensitive, text compares ignoring case; with PartialKey, a text value matches a prefix.
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = NoOptions);
    bool locate(const QString& field, const QVariant& value, LocateOptions options = NoOptions)
    {
        return locate(field, QVariantList{value}, options);
    }
    // The result field(s) of the first row matching the keys, without moving; null when none.
    QVariant lookup(const QString& keyFields, const QVariantList& values, const QString& resultField);
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    // Moves to the bookmarked row; false (and no move) when it is gone or filtered out.
    bool gotoBookmark(Bookmark b);
    // A predicate on the row (read fields through the dataset as usual). Rows failing it are hidden;
    // a posted row is tested again.
    void setFilter(std::function<bool(DataSet&)> predicate);
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered && bool(m_filter); }

    // ---- Controls ----------------------------------------------------------------------------------
    // Nested: while disabled, views and detail datasets are not told about changes; the last enableControls()
    // tells them once (reset).
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- Master-detail ------------------------------------------------------------------------------
    // Binds parameter `param` of this dataset to `masterField` of `master`; when the master's current row
    // moves to another key (or the master is opened, refreshed or closed) this dataset is re-queried
    // (pending changes dropped). Call once per linked parameter; a null master removes all links.
    void setMasterLink(DataSet* master, const QString& param, const QString& masterField);
    DataSet* master() const { return m_master; }

    // ---- Writing ------------------------------------------------------------------------------------
    // The table that post/delete/applyUpdates write to, and its key field(s) (";"-separated).
    const QString& updateTable() const { return m_updateTable; }
    void setUpdateTable(const QString& table) { m_updateTable = table; m_tableColumns.clear(); m_textLimitsRead = false; }
    QStringList keyFields() const { return m_keyFields; }
    void setKeyFields(const QString& fields);
    UpdateMode updateMode() const { return m_mode; }
    void setUpdateMode(UpdateMode m) { m_mode = m; }
    // Cached mode: posts a pending edit, then sends every pending change (deletes, updates of the changed
    // columns only, inserts) by key. Without an open transaction it runs in its own and, once committed,
    // clears the pending changes. Inside the caller's transaction it sends within a savepoint and keeps the
    // changes pending until the caller calls commitUpdates() after its own commit (a rollback keeps them, so the
    // operator's work can be sent again). On any failure nothing is cleared and the error is thrown (DbError).
    void applyUpdates();
    // Marks every pending change as written (after the caller's commit).
    void commitUpdates();
    // Reverts every pending change: edited rows get their old values, inserted rows go, deleted rows return.
    void cancelUpdates();
    bool hasPendingChanges() const;
    // Number of rows inserted, changed or deleted and not yet written.
    int pendingCount() const;
    // The statements the last applyUpdates() (or immediate post/delete) sent, for diagnostics and tests.
    const QStringList& lastStatements() const { return m_lastStatements; }

    // ---- Handlers that may refuse (throw SilentAbort or KxError) ------------------------------------
    // New row: set default values (state Insert; the row does not count as modified afterwards).
    void setOnNewRecord(std::function<void(DataSet&)> h) { m_onNewRecord = std::move(h); }
    void setBeforeInsert(std::function<void(DataSet&)> h) { m_beforeInsert = std::move(h); }
    void setBeforeEdit(std::function<void(DataSet&)> h) { m_beforeEdit = std::move(h); }
    void setBeforePost(std::function<void(DataSet&)> h) { m_beforePost = std::move(h); }
    void setBeforeDelete(std::function<void(DataSet&)> h) { m_beforeDelete = std::move(h); }
    void setBeforeScroll(std::function<void(DataSet&)> h) { m_beforeScroll = std::move(h); }
    // Computes calculated fields of the row (set them with setValue).
    void setOnCalcFields(std::function<void(DataSet&)> h) { m_onCalc = std::move(h); }
    // A field's value changed (after the change; may throw to refuse the value, which is then restored).
    void setOnFieldChange(std::function<void(Field&)> h) { m_onFieldChange = std::move(h); }

Q_SIGNALS:
    void afterOpen();
    void afterClose();
    void afterInsert();
    void afterEdit();
    void afterPost();
    void afterCancel();
    void afterDelete();
    void afterScroll();
    void afterRefresh();
    void afterApply();
    void stateChanged(kx::DataSet::State state);
    // A field of the current row changed.
    void fieldChanged(kx::Field* field);
    // View notifications (not sent while controls are disabled). dataChanged: the current row's content
    // changed (field non-null) or the cursor moved / the whole set changed (field null).
    void dataChanged(kx::Field* field);
    // Row-level notifications for item models: the whole set was rebuilt (open, close, refresh, filter, enable
    // of controls); a row was inserted or removed at a 0-based position; a row's values changed; rows
    // [first, last] were appended by fetching on demand. Insertions and removals are announced first
    // (rowAboutToBe...) while the rows are still as they were; the field list or field properties changed.
    void rowsReset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void rowsFetched(int first, int last);
    void layoutChanged();

public:
    // Internal storage, public for the field class and views.
    struct Row {
        QVariantList values;   // data fields then calculated/lookup slots
        QVariantList original; // values as read, empty when the row is unchanged since read/applied
        enum Status : quint8 { Unchanged, Inserted, Modified } status = Unchanged;
        bool calcValid = false;
        Bookmark id = 0;
        int deletedAt = -1; // position in the rows when deleted (cached mode), for cancelUpdates()
    };
    // Reads a field of any 0-based visible row without moving the cursor (views use this).
    QVariant valueAt(int row, const Field* f);
    QString displayTextAt(int row, const Field* f);
    // Sets a field of a 0-based row: moves there, edits, sets, and posts. Throws on refusal.
    void setValueAt(int row, Field* f, const QVariant& v);

private:
    friend class Field;
    Row* currentRowPtr() const;
    Row* activeRow() const; // the row fields read from: calc/filter row or the current row
    QVariant rawValue(const Row* r, const Field* f);
    void ensureCalc(Row* r);
    void setState(State s);
    void buildFields(const QSqlRecord& rec);
    void readRows(int limit);
    void execute();
    bool nextPendingRow();
    void fetchCursorBatch();
    void closeCursor();
    void resetRows();
    void rebuildView(Bookmark keep = 0);
    bool passesFilter(Row* r);
    void scrolled(int oldRow);
    void notifyRowChanged(int row);
    void notifyReset();
    void setFieldValue(Field* f, const QVariant& v);
    // A value as a field stores it: typed text converted, figures checked (row: 0-based, for the message).
    QVariant storedValue(const Field* f, const QVariant& v, int row) const;
    void writeInsert(Row* r);
    // A typed text longer than its column is refused with the field's caption, on both engines.
    void checkTextLength(const Field* f, const QVariant& v);
    void writeUpdate(Row* r);
    void writeDelete(const QVariantList& keyValues);
    QStringList writableColumns();
    void prepareWrite(); // fields written and key fields, resolved once per write pass
    QVariantList keyValuesOf(const Row* r, bool original) const;
    void ensureWritable() const;
    void masterChanged();
    QVariantList masterKey() const;
    void beginInsert(bool atEnd);
    int findRow(const QList<Field*>& fields, const QVariantList& values, LocateOptions options, int from);
    QList<Field*> fieldList(const QString& names) const;
    Row* newRow();
    // The statement of a text of this dataset, prepared: on SQLite the one kept from the last run of the
    // same text when no reading of it is under way, else prepared anew (and kept). On PostgreSQL always
    // prepared anew (the texts that run often go there as one text with their values written in).
    std::shared_ptr<QSqlQuery> keptStatement(const QString& sql);
    // Runs a text with the dataset's parameters of those names, in their order.
    std::shared_ptr<QSqlQuery> runWithParams(const QString& sql, const QStringList& names);
    // Lets go of a statement being read: a kept one is reset, so that it holds no snapshot of the database.
    void dropPending();

    Connection* m_conn = nullptr;
    QString m_sql;
    QHash<QString, QVariant> m_params; // upper-case names
    std::vector<std::unique_ptr<Field>> m_fields;
    mutable QHash<QString, Field*> m_fieldIndex;   // case-folded name -> first field of that name
    mutable QHash<QString, Field*> m_fieldSpellings;   // names as asked for -> their field (or none)
    std::vector<std::unique_ptr<Field>> m_retired; // fields of an earlier result, never freed while in use
    int m_dataColumns = 0; // data fields occupy slots [0, m_dataColumns)
    int m_slots = 0;

    std::vector<std::unique_ptr<Row>> m_rows; // every live row, in order
    Bookmark m_shownBeforeInsert = 0;         // the current row when the last new row came
    std::vector<Row*> m_view;                 // rows passing the filter, in order
    std::vector<std::unique_ptr<Row>> m_deleted; // deleted rows awaiting apply (cached mode)
    std::shared_ptr<QSqlQuery> m_pending;    // open statement while fetching on demand
    // SQLite: the statements of this dataset's own texts (its query, its first packet, its sums), kept
    // compiled for the next run of the same text in the same connection; a window opened again on the
    // next bill reads it without compiling the texts again. See keptStatement.
    struct KeptStatement {
        QString sql;
        QString connection;   // the connection's name and session the statement was compiled in
        std::shared_ptr<QSqlQuery> query;
    };
    std::vector<KeptStatement> m_keptStatements;
    QString m_cursor;                         // PostgreSQL: server-side cursor read in packets
    int m_cursorSession = 0;                  // the connection session the cursor was declared in
    QString m_deferredCursorText;             // the text (PostgreSQL: values written in) of the cursor over
    int m_deferredOffset = 0;                 // the rows after the first packet, declared when they are asked for
    QVariantList m_deferredValues;            // SQLite: the values bound to the text of the rows after it
    int m_batchGot = 0, m_batchAsked = 0;
    int m_packetSize = 0;
    Bookmark m_nextId = 1;

    State m_state = State::Inactive;
    int m_cur = -1;
    bool m_bof = true, m_eof = true;
    bool m_modified = false;
    bool m_readOnly = false;
    QVariantList m_editBackup; // current row values at edit()
    Row::Status m_editStatus = Row::Unchanged;
    QVariantList m_editOriginal;
    Row* m_calcRow = nullptr; // row being computed or filtered
    bool m_inHandler = false;

    std::function<bool(DataSet&)> m_filter;
    bool m_filtered = false;
    int m_disableCount = 0;
    bool m_changedWhileDisabled = false;

    DataSet* m_master = nullptr;
    QList<QPair<QString, QString>> m_masterLinks; // parameter, master field
    QVariantList m_lastMasterKey;
    bool m_hasMasterKey = false;

    QString m_updateTable;
    QHash<QString, int> m_textLimits;   // declared text lengths of the update table, read at the first write
    bool m_textLimitsRead = false;
    QStringList m_keyFields;
    QStringList m_tableColumns; // upper case, read once
    std::vector<Field*> m_writeFields, m_keyFieldPtrs;
    UpdateMode m_mode = UpdateMode::Immediate;
    QStringList m_lastStatements;
    QHash<QString, QHash<QString, int>> m_lookupIndex; // per key-field list: key text -> row
    bool m_lookupIndexValid = false;

    std::function<void(DataSet&)> m_onNewRecord, m_beforeInsert, m_beforeEdit, m_beforePost, m_beforeDelete,
        m_beforeScroll, m_onCalc;
    std::function<void(Field&)> m_onFieldChange;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataSet::LocateOptions)

// A field of the current row, read where the data set may be missing or may lack the field (a window's
// query before it opens, a kind of bill without that column): its text, number or whole number, and an
// empty text or 0 when there is no such field.
QString fieldText(const DataSet* ds, const QString& name);
double fieldNumber(const DataSet* ds, const QString& name);
int fieldInt(const DataSet* ds, const QString& name);

} // namespace kx
