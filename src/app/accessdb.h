#pragma once
// Dataset and transaction operations with one uniform error capture, and the save of a bill's master and
// detail datasets in one transaction with its duplicate-key retry.
#include "app/global.h"

#include <QString>

#include <exception>

namespace kx {

class Connection;
class DataSet;

class TAccessDB {
public:
    // Key settings handed over by the bill controller; kept for it, used by no operation here.
    QString mKeyFieldName, dKeyFieldName, GetMaxKeyVSql;
    int SerialLens = 0;

    // Duplicate-key retries per save (set to 3 by SetupMasterDetail when not positive) and those left.
    int RetryLimit = 0;
    int RetriesLeft = 0;
    // 0 after a successful operation; after a captured failure -1 or the engine's error code.
    int LastErrorCode = 0;
    QString LastErrorMessage;

    void ClearLastError();
    // One error box: the message, a blank and the exception's class name. Records the error.
    void HandleException(const std::exception& e);

    // Moves when the dataset is open. Errors are not captured.
    void FirstRecord(DataSet& ds);
    void PriorRecord(DataSet& ds);
    void NextRecord(DataSet& ds);
    void LastRecord(DataSet& ds);
    bool IsEof(const DataSet& ds) const;

    // The operations below capture errors: an error box, then false. A refusal that has already been
    // shown (SilentAbort) gives false without another box.
    // False without action when the dataset is closed or already editing.
    bool AppendRecord(DataSet& ds);
    bool InsertRecord(DataSet& ds);
    bool EditRecord(DataSet& ds);
    bool RefreshDataSet(DataSet& ds);
    // True without action when the dataset is not editing.
    bool PostRecord(DataSet& ds);
    bool CancelRecord(DataSet& ds);
    // True without action when already open.
    bool OpenDataSet(DataSet& ds);
    // Deletes the current row (or drops a row being inserted); a failing delete gives false without a box.
    bool DeleteRecord(DataSet& ds);
    // Deletes every detail row, then the master row. 1 when all went, 0 when a deletion failed.
    int DeleteMasterDetail(DataSet& master, DataSet& detail);

    // False when a transaction is already open (begin) or none is open (commit, rollback).
    bool BeginTransaction(Connection& c);
    bool CommitTransaction(Connection& c);
    bool RollbackTransaction(Connection& c);

    // The pair that SaveBill saves and the connection whose transaction wraps the save.
    void SetupMasterDetail(DataSet* master, DataSet* detail, Connection* connection, const QString& mKeyField,
                           const QString& dKeyField, const QString& keySql, int serialLength);
    // Saves the pair; true only when the save committed.
    bool SaveBill();
    // Master then detail in one transaction, all or nothing. Pending changes of both datasets are marked
    // written only after the commit; after a rollback everything typed stays pending.
    bool SaveMasterDetail();
    // Posts a pending edit and sends the dataset's pending changes inside a savepoint. A duplicate key is
    // retried while retries are left, then the operator is asked whether to go on trying.
    bool ApplyBatchWithRetry(DataSet& ds);

private:
    template <class F>
    bool captured(F&& f);

    TAccessDialog m_dialog;
    DataSet* m_master = nullptr;
    DataSet* m_detail = nullptr;
    Connection* m_connection = nullptr;
};

} // namespace kx
