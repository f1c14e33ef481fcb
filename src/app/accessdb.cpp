/*
 * Runs dataset and transaction calls through one capture that turns any exception into false, one
 * error box and the LastErrorCode and LastErrorMessage fields, and saves a master and detail pair
 * in one transaction. Record operations first check the dataset's state, then hand the call to
 * captured. SetupMasterDetail has to run before SaveBill, which otherwise returns false. The save
 * begins a transaction, sends master then detail through ApplyBatchWithRetry, commits, and marks
 * pending changes as written only after that.
 */
#include "app/accessdb.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "support/services.h"

namespace kx {

namespace {

// Disables the controls of the given datasets for a scope and enables them again however it ends.
class ControlsOff {
public:
    ControlsOff(std::initializer_list<DataSet*> sets) : m_sets(sets)
    {
        for (DataSet* ds : m_sets)
            ds->disableControls();
    }
    // The destructor also runs when an exception leaves the scope, so the controls are enabled
    // again on every way out.
    ~ControlsOff()
    {
        for (DataSet* ds : m_sets)
            ds->enableControls();
    }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    QList<DataSet*> m_sets;
};

} // namespace

void TAccessDB::ClearLastError()
{
    LastErrorCode = 0;
    LastErrorMessage.clear();
}

void TAccessDB::HandleException(const std::exception& e)
{
    // A KxError supplies its own message and class name; any other exception shows what() followed
    // by the word Exception.
    const auto* kx = dynamic_cast<const KxError*>(&e);
    const QString message = kx ? kx->message() : QString::fromUtf8(e.what());
    const QString className = QString::fromLatin1(kx ? kx->className() : "Exception");
    m_dialog.ShowError(message + QLatin1Char(' ') + className);
    LastErrorCode = -1;
    // Only a DbError whose native code is all digits replaces the -1, so a code such as 23505
    // becomes 23505 while a code containing letters stays -1.
    if (const auto* db = dynamic_cast<const DbError*>(&e)) {
        bool ok = false;
        const int code = db->nativeCode().toInt(&ok);
        if (ok)
            LastErrorCode = code;
    }
    LastErrorMessage = message;
}

// Success clears the last error; SilentAbort gives -1 with no message and no box; every other
// std::exception goes through HandleException.
template <class F>
bool TAccessDB::captured(F&& f)
{
    try {
        f();
        ClearLastError();
        return true;
    } catch (const SilentAbort&) {
        LastErrorCode = -1;
        LastErrorMessage.clear();
    } catch (const std::exception& e) {
        HandleException(e);
    }
    return false;
}

void TAccessDB::FirstRecord(DataSet& ds)
{
    if (ds.isActive())
        ds.first();
}

void TAccessDB::PriorRecord(DataSet& ds)
{
    if (ds.isActive())
        ds.prior();
}

void TAccessDB::NextRecord(DataSet& ds)
{
    if (ds.isActive())
        ds.next();
}

void TAccessDB::LastRecord(DataSet& ds)
{
    if (ds.isActive())
        ds.last();
}

bool TAccessDB::IsEof(const DataSet& ds) const
{
    return ds.eof();
}

bool TAccessDB::AppendRecord(DataSet& ds)
{
    if (!ds.isActive() || ds.isEditing())
        return false;
    return captured([&] { ds.append(); });
}

bool TAccessDB::InsertRecord(DataSet& ds)
{
    if (!ds.isActive() || ds.isEditing())
        return false;
    return captured([&] { ds.insert(); });
}

bool TAccessDB::EditRecord(DataSet& ds)
{
    if (!ds.isActive() || ds.isEditing())
        return false;
    return captured([&] { ds.edit(); });
}

bool TAccessDB::RefreshDataSet(DataSet& ds)
{
    if (!ds.isActive() || ds.isEditing())
        return false;
    return captured([&] { ds.refresh(); });
}

bool TAccessDB::PostRecord(DataSet& ds)
{
    if (!ds.isEditing())
        return true;
    return captured([&] { ds.post(); });
}

bool TAccessDB::CancelRecord(DataSet& ds)
{
    if (!ds.isEditing())
        return true;
    return captured([&] { ds.cancel(); });
}

bool TAccessDB::OpenDataSet(DataSet& ds)
{
    if (ds.isActive())
        return true;
    return captured([&] { ds.open(); });
}

bool TAccessDB::DeleteRecord(DataSet& ds)
{
    bool deleted = false;
    const bool ok = captured([&] {
        const int count = ds.recordCount();
        // The lambda returns normally here, so captured yields true, but deleted stays false and
        // the result is false.
        if (count < 0) {
            m_dialog.ShowWarning(QStringLiteral("请选择要删除的数据！ "));
            return;
        }
        if (count == 0) {
            // Only a row being inserted can be dropped from an empty set.
            const Field* billId = ds.findField(QStringLiteral("BILLID"));
            if (!ds.isEditing() || !billId || billId->asString().trimmed().isEmpty())
                return;
        }
        // A failing delete is caught inside the lambda, so no error box appears and deleted stays
        // false.
        try {
            ds.deleteRecord();
            deleted = true;
        } catch (const KxError& e) {
            LastErrorCode = -1;
            LastErrorMessage = e.message();
        } catch (...) {
            LastErrorCode = -1;
        }
    });
    return ok && deleted;
}

int TAccessDB::DeleteMasterDetail(DataSet& master, DataSet& detail)
{
    ControlsOff off{&master, &detail};
    detail.first();
    // Each pass must shrink the detail count: three rows need three deletions before the master is
    // deleted. A pass that fails or removes nothing returns 0 at once instead of looping.
    while (!detail.eof() && !detail.isEmpty()) {
        const int before = detail.recordCount();
        if (!DeleteRecord(detail) || detail.recordCount() >= before)
            return 0;
    }
    return DeleteRecord(master) ? 1 : 0;
}

bool TAccessDB::BeginTransaction(Connection& c)
{
    if (c.inTransaction())
        return false;
    return captured([&] { c.begin(); });
}

bool TAccessDB::CommitTransaction(Connection& c)
{
    if (!c.inTransaction())
        return false;
    return captured([&] { c.commit(); });
}

bool TAccessDB::RollbackTransaction(Connection& c)
{
    if (!c.inTransaction())
        return false;
    return captured([&] { c.rollback(); });
}

void TAccessDB::SetupMasterDetail(DataSet* master, DataSet* detail, Connection* connection, const QString& mKeyField,
                                  const QString& dKeyField, const QString& keySql, int serialLength)
{
    m_master = master;
    m_detail = detail;
    m_connection = connection;
    mKeyFieldName = mKeyField;
    dKeyFieldName = dKeyField;
    GetMaxKeyVSql = keySql;
    SerialLens = serialLength;
    // With a positive limit the caller's value is kept, and every setup refills the retries.
    if (RetryLimit <= 0)
        RetryLimit = 3;
    RetriesLeft = RetryLimit;
}

bool TAccessDB::SaveBill()
{
    return SaveMasterDetail();
}

bool TAccessDB::SaveMasterDetail()
{
    // SaveMasterDetail returns false here until SetupMasterDetail has supplied all three pointers.
    if (!m_master || !m_detail || !m_connection)
        return false;
    bool result = false;
    {
        ControlsOff off{m_master, m_detail};
        if (BeginTransaction(*m_connection)) {
            // Short-circuit order: a failed master skips the detail, and commitUpdates runs only
            // after a real commit, so after a rollback both datasets keep their changes for
            // another save.
            if (ApplyBatchWithRetry(*m_master) && ApplyBatchWithRetry(*m_detail) && CommitTransaction(*m_connection)) {
                result = true;
                m_master->commitUpdates();
                m_detail->commitUpdates();
            } else {
                RollbackTransaction(*m_connection);
            }
        }
        // The retry count is refilled after every save, committed or not.
        RetriesLeft = RetryLimit;
    }
    return result;
}

bool TAccessDB::ApplyBatchWithRetry(DataSet& ds)
{
    if (!PostRecord(ds))
        return false;
    if (ds.updateMode() != DataSet::UpdateMode::Cached)
        return true;   // nothing waits to be sent: posting wrote the row
    Connection* c = ds.connection();
    if (!c)
        return false;
    for (;;) {
        // Without an outer transaction the Transaction below is the real one, so its commit lets
        // the changes be marked written here. Inside SaveMasterDetail that marking waits for the
        // outer commit.
        const bool ownTransaction = !c->inTransaction();
        try {
            // A savepoint inside the save's transaction: PostgreSQL can go on after a failed attempt.
            Transaction tx(*c);
            ds.applyUpdates();
            tx.commit();
            if (ownTransaction)
                ds.commitUpdates();
            ClearLastError();
            return true;
        } catch (const SilentAbort&) {
            LastErrorCode = -1;
            LastErrorMessage.clear();
            return false;
        } catch (const std::exception& e) {
            HandleException(e);
            const auto* db = dynamic_cast<const DbError*>(&e);
            // Only a duplicate key is retried; any other error returns false after its box.
            if (!db || !db->isDuplicateKey())
                return false;
        }
        // With a limit of 3, four attempts run, each failure showing a box, before the operator is
        // asked. After a Retry answer each further failure asks again.
        if (RetriesLeft > 0) {
            --RetriesLeft;
            continue;
        }
        MessageRequest ask;
        ask.text = QStringLiteral("此单据号已被其他用户站用，是否继续存盘");
        ask.caption = QStringLiteral("多用户操作");
        ask.icon = BoxIcon::None;
        ask.buttons = BoxButtons::RetryCancel;
        ask.defaultButton = BoxAnswer::Retry;
        if (Services::messages().show(ask) != BoxAnswer::Retry)
            return false;
    }
}

} // namespace kx
