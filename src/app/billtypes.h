#pragma once
// Names of the bill types and the drill-down that opens a bill from its type and key.
#include <QString>

#include <functional>
#include <optional>

namespace kx {

class DataSet;

// The name of a BILLTYPE code, or nothing for a code without one.
std::optional<QString> billTypeName(int billType);
// Reads codeField as an integer and writes its name into nameField; an unknown code leaves it unchanged.
void BillTypeName(DataSet& ds, const QString& codeField, const QString& nameField);

// Where a bill type opens: its form name and table pair; nothing for types without a bill window.
struct BillTarget {
    QString formName, masterTable, detailTable;
};
std::optional<BillTarget> billTargetOf(int billType);

// Opens the bill through the main window's opener in mode 1 with the master and detail texts of that one
// bill. Types without a bill window open nothing.
void OpenBillByType(int billType, const QString& billId);
// The opener (form name, master text, detail text); the main window installs it.
using BillOpener = std::function<void(const QString& formName, const QString& masterSql, const QString& detailSql)>;
void setBillOpener(BillOpener opener);

} // namespace kx
