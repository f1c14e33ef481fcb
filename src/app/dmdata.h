#pragma once
// The data module: the one connection to the account set, the shared lookups that grids and combos
// of every window look up into, the name lookups and row fillers over them, and the client side of
// the shared stored procedures.
#include "app/lookupsignals.h"
#include "app/lookuptable.h"
#include "app/rowaccess.h"
#include "data/connection.h"
#include "data/procedures.h"

#include <QStringList>

#include <vector>
#include <memory>

namespace kx {

class TDmData {
public:
    // The account-set list query handed to the security component at creation.
    static QString softFlagStr() { return QStringLiteral("select * from Korvex   where SoftFlag = 'TRV5000PRO'"); }

    TDmData();
    ~TDmData();
    TDmData(const TDmData&) = delete;
    TDmData& operator=(const TDmData&) = delete;

    // The module of the running program (the last one created), or nullptr.
    static TDmData* instance();

    // --- connection -------------------------------------------------------------------------
    // Opens cntRemote with the login's link string: the first attempt's error is swallowed, a second
    // attempt's error is raised; then opens the lookups.
    void ConnectDatabase(const QString& linkStr);
    // Takes an already open connection (tests, tools) and opens the lookups.
    void useConnection(std::unique_ptr<Connection> c);
    bool isConnected() const { return m_conn && m_conn->isOpen(); }
    Connection& connection();
    Connection& cntRemote() { return connection(); }

    // --- lookups ----------------------------------------------------------------------------
    // Reads every lookup again, in the fixed order; errors raise.
    void OpenLookups();
    // Reads one lookup again (a master-data window saved a row of its table); errors raise.
    void ReopenLookup(const QString& name);
    // Sent after OpenLookups (name empty) and ReopenLookup (the lookup's name).
    LookupSignals* lookupSignals() { return &m_signals; }
    // The lookups in the order OpenLookups opens them.
    static QStringList lookupOrder();
    LookupTable& lookup(const QString& name);

    // --- name lookups: empty text when the key is not found ----------------------------------
    QString GetStoreName(const QString& id);
    QString GetVendorName(const QString& id);
    QString GetClientName(const QString& id);
    QString GetEmployName(const QString& id);
    QString GetEmpTypeName(const QString& code);
    QString GetBumenName(const QString& id);
    QString GetXiangmuName(const QString& id);
    QString GetBankName(const QString& id);
    QString GetPayTypeName(const QString& id);
    QString GetGoodsTypeLongName(const QString& lcode);
    QString GetGoodsTypeName(const QString& lcode);
    QString GetAreaLongName(const QString& lcode);
    QString GetAreaName(const QString& lcode);
    QString GetGoodsIDByBarcode(const QString& barcode);

    // --- row fillers: a row whose key is not found is left unchanged; a missing field raises ---
    void FillGoodsColumns(RowAccess& row, bool = false);
    void FillGoodsUnitColumns(RowAccess& row, bool = false);
    void FillGoodsColumnsByCode(RowAccess& row, bool withUnit);
    void FillVisibleGoodsColumns(RowAccess& row, bool = false);
    void FillBaseUnitColumns(RowAccess& row, bool = false);
    void FillAuxUnit1(RowAccess& row, bool = false);
    void FillBaseUnitID(RowAccess& row);
    void FillDefaultStore(RowAccess& row);
    void FillClientContact(RowAccess& row);
    void FillVendorContact(RowAccess& row);
    // The same on the current row of a dataset.
    void FillGoodsColumns(DataSet& ds, bool b = false) { DataSetRow r(ds); FillGoodsColumns(r, b); }
    void FillGoodsUnitColumns(DataSet& ds, bool b = false) { DataSetRow r(ds); FillGoodsUnitColumns(r, b); }
    void FillGoodsColumnsByCode(DataSet& ds, bool withUnit) { DataSetRow r(ds); FillGoodsColumnsByCode(r, withUnit); }
    void FillVisibleGoodsColumns(DataSet& ds, bool b = false) { DataSetRow r(ds); FillVisibleGoodsColumns(r, b); }
    void FillBaseUnitColumns(DataSet& ds, bool b = false) { DataSetRow r(ds); FillBaseUnitColumns(r, b); }
    void FillAuxUnit1(DataSet& ds, bool b = false) { DataSetRow r(ds); FillAuxUnit1(r, b); }
    void FillBaseUnitID(DataSet& ds) { DataSetRow r(ds); FillBaseUnitID(r); }
    void FillDefaultStore(DataSet& ds) { DataSetRow r(ds); FillDefaultStore(r); }
    void FillClientContact(DataSet& ds) { DataSetRow r(ds); FillClientContact(r); }
    void FillVendorContact(DataSet& ds) { DataSetRow r(ds); FillVendorContact(r); }
    void FillInvoiceStatus(DataSet& ds) { DataSetRow r(ds); FillInvoiceStatus(r); }

    // --- prices, invoices, checks -------------------------------------------------------------
    double GetSalesPrice(const QString& clientId, const QString& goodsId, const QString& unitId);
    double GetPurchasePrice(const QString& vendorId, const QString& goodsId, const QString& unitId);
    double GetLastInPrice(const QString& goodsId, const QString& unitId);
    static QString GetInvoiceKindName(int kind);
    void FillInvoiceStatus(RowAccess& row);
    // True when STORELEDGER_BJ returns rows for SystemInfo.YYYYMM; the rows stay in stockAlarmRows().
    bool HasStockAlarm();
    const RowSet& stockAlarmRows() const { return m_alarmRows; }
    // Recomputes the period's cost behind the wait box; reports by warnings and never raises.
    void RecomputePeriodCost();
    bool IsQueryEmpty(const QString& sql);
    // Runs UPDATE_DATA (the main window, when shown).
    void RunUpdateData();

    // --- keys and bill numbers (the server's sequences) ----------------------------------------
    // procedure: "GETKEYVALUE", "GETKEYVALUE00" or "GETKEYVALUE04". A failure raises a clear error.
    QString GetKeyValue(const QString& procedure, const QString& tableName);
    QString GetBillNo(const QString& table, const QString& sysdate, const QString& inoutFlag);
    // Cost price and stock on hand of one goods in one warehouse.
    double GetEPrice(const QString& goodsId, const QString& storeId);
    double GetGoodsQty(const QString& storeId, const QString& goodsId, const QString& yyyymm);

private:
    QString nameOf(const QString& lookupName, const QString& keyColumn, const QString& key, const QString& resultColumn);
    double firstPositivePrice(const QString& procedure, const QVariantList& inputs, int candidates);

    std::unique_ptr<Connection> m_conn;
    std::vector<std::unique_ptr<LookupTable>> m_lookups;  // in the order OpenLookups opens them
    RowSet m_alarmRows;
    LookupSignals m_signals;
};

// The running program's data module; throws when there is none.
TDmData& dmData();

} // namespace kx
