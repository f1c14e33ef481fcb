#pragma once
// The bill-line text import wizard: a text file of goods codes (or barcodes), quantities and prices,
// its header matched to the import fields, every data line checked and its goods looked up. The bill
// controller appends one line per accepted row after OK (ADOQueryXX: GOODSID, UNITID, STOREID, QTY, PRICE);
// nothing reaches the bill before that, so a refused file or a cancelled wizard leaves it as it was.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace Ui { class DlgFrmTxtInToBILL; }

namespace kx {
class Connection;
class DataSet;
class DataSetModel;
}

namespace kx::documents {

// The largest file the wizard reads; a larger one is refused before it is read.
constexpr qint64 kMaxImportFileBytes = 20 * 1024 * 1024;

// The lines of an import file: UTF-8 (with or without a byte-order mark) or the legacy Chinese code page
// (GB18030, which covers GBK). Throws KxError with the operator's message for an empty, too large,
// unreadable or undecodable file.
QStringList readImportFile(const QString& path);
// A line's fields: "，" counts as ",", empty pieces (leading, doubled, trailing separators) are no fields.
QStringList splitImportLine(const QString& line);

// One goods unit as the lookup sees it.
struct ImportGoods {
    QString goodsId, unitId, code, barcode, storeId;
    int unitType = 1;
};

struct ImportRow {
    QString goodsCode, barcode, goodsId, unitId, storeId;
    QVariant qty, price;
};

struct ImportResult {
    std::vector<ImportRow> rows;
    QStringList rejected;
};

// Goods looked up by code (base unit) and by unit barcode.
class ImportGoodsIndex {
public:
    void add(const ImportGoods& g);
    const ImportGoods* byCode(const QString& code) const;
    const ImportGoods* byBarcode(const QString& barcode) const;
    static ImportGoodsIndex read(Connection& c);

private:
    std::vector<ImportGoods> m_goods;
    QHash<QString, int> m_code, m_barcode;
};

// Checks the data lines (lines after the header) against the header's columns and their matching
// (file column name -> import field). A duplicate resolved column name throws KxError.
ImportResult checkImportLines(const QStringList& lines, const QHash<QString, QString>& matching,
                              const ImportGoodsIndex& goods);

class TDlgFrmTxtInToBILL : public QDialog {
    Q_OBJECT
public:
    explicit TDlgFrmTxtInToBILL(QWidget* parent = nullptr);
    ~TDlgFrmTxtInToBILL() override;

    // Step buttons, as the operator presses them.
    void ButtonBrowseClick();
    void ButtonNextClick();
    void ButtonPriorClick();
    void ButtonADDClick();
    void ButtonDELClick();
    void ButtonAUTOClick();
    void ButtonFinishClick();
    int step() const;

    DataSet* ADOQueryXX = nullptr; // the accepted rows
    QStringList rejected() const;

private:
    void toStep(int step);
    void startMatching();
    void runCheck();
    QHash<QString, QString> matching() const;
    Connection* connection() const;

    std::unique_ptr<Ui::DlgFrmTxtInToBILL> ui;
    DataSet* m_goods = nullptr; // the bill's connection comes through this one
    DataSetModel* m_model = nullptr;
    QStringList m_lines;
};

} // namespace kx::documents
