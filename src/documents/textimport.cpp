/*
 * Reads a text file of goods lines, lets the operator match its header columns to the four system
 * fields, checks every line against the goods table and fills ADOQueryXX with the accepted rows.
 * Data flows from readImportFile (decode and split) into m_lines, then startMatching fills the
 * match grid and the two name lists, and the operator edits them with 增加, 删除 and 自动. runCheck
 * reads the file again, passes the lines, matching() and a fresh ImportGoodsIndex to
 * checkImportLines, and loads the rows and rejections into the last page. Finishing posts any
 * pending grid edit before accepting, so ADOQueryXX holds what the operator last saw.
 */
#include "documents/textimport.h"

#include "ui_dlgfrmtxtintobill.h"

#include "app/global.h"
#include "data/dataset.h"
#include "support/errors.h"
#include "support/figures.h"
#include "support/guard.h"
#include "support/services.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSet>
#include <QStringDecoder>

namespace kx::documents {

namespace {

// The system field names: startMatching matches a header cell equal to one of them on its own, and
// checkImportLines finds its columns by these names after mapping.
const QString kCode = QStringLiteral("货品编号");
const QString kBarcode = QStringLiteral("货品条码");
const QString kQty = QStringLiteral("数量");
const QString kPrice = QStringLiteral("单价");
const QStringList kFields{kCode, kBarcode, kQty, kPrice};

// Only the first five columns carry values into the import.
constexpr int kReadColumns = 5;

QString lineNo(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

} // namespace

// A file with a BOM must be valid UTF-8, with no fallback; one without a BOM tries UTF-8 first,
// then GB18030. Every refusal throws KxError carrying the message shown to the operator.
QStringList readImportFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw KxError(QStringLiteral("文件“%1”不存在").arg(path));
    if (info.size() > kMaxImportFileBytes)
        throw KxError(QStringLiteral("文件太大（超过%1MB），不能导入").arg(kMaxImportFileBytes / (1024 * 1024)));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw KxError(QStringLiteral("文件“%1”不能打开：%2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    // Whitespace alone counts as empty, so an empty import never reaches the matching step.
    if (bytes.trimmed().isEmpty())
        throw KxError(QStringLiteral("文件是空的，没有可以导入的内容"));
    QString text;
    // Dropping the three BOM bytes keeps U+FEFF out of the first header cell, which would
    // otherwise never equal a field name.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes.mid(3));
        if (utf8.hasError())
            throw KxError(QStringLiteral("文件的编码无法识别，请保存为UTF-8或GBK编码的文本文件"));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes);
        if (utf8.hasError()) {
            // GB18030 covers GBK. A decoder the platform cannot create is refused the same way as
            // bytes that fail to decode.
            QStringDecoder gb("GB18030");
            text = gb.isValid() ? gb(bytes) : QString();
            if (!gb.isValid() || gb.hasError())
                throw KxError(QStringLiteral("文件的编码无法识别，请保存为UTF-8或GBK编码的文本文件"));
        }
    }
    // Text files have no NUL characters: anything with them is not a text file in either encoding.
    if (text.contains(QChar(0)))
        throw KxError(QStringLiteral("文件的编码无法识别，请保存为UTF-8或GBK编码的文本文件"));
    // Splitting on LF and then chopping one CR handles both LF and CRLF files. A file that uses
    // only CR stays as a single line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // Only trailing blank lines go, so a final newline adds no rejected line. A blank line in the
    // middle stays and is later rejected as incomplete.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// Full-width commas count as commas. Empty parts are skipped, so "A,,3" gives two fields, not
// three; such a line no longer has the header's field count and is rejected as incomplete.
QStringList splitImportLine(const QString& line)
{
    QString s = line;
    s.replace(QStringLiteral("，"), QStringLiteral(","));
    return s.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Entries are stored by position, so lookups stay valid as the list grows. Only units with
// unitType 1 are indexed by code, and for a repeated code or barcode the first unit added wins.
// The ORDER BY in read decides which unit that is.
void ImportGoodsIndex::add(const ImportGoods& g)
{
    const int i = int(m_goods.size());
    m_goods.push_back(g);
    if (g.unitType == 1 && !m_code.contains(g.code))
        m_code.insert(g.code, i);
    if (!g.barcode.isEmpty() && !m_barcode.contains(g.barcode))
        m_barcode.insert(g.barcode, i);
}

// The pointer points into this index and is only good while the index lives.
const ImportGoods* ImportGoodsIndex::byCode(const QString& code) const
{
    const auto it = m_code.constFind(code);
    return it == m_code.cend() ? nullptr : &m_goods[size_t(*it)];
}

const ImportGoods* ImportGoodsIndex::byBarcode(const QString& barcode) const
{
    const auto it = m_barcode.constFind(barcode);
    return it == m_barcode.cend() ? nullptr : &m_goods[size_t(*it)];
}

// The query's column order differs from the field order add expects (unit type is column 3,
// barcode 4, store 5), which is why the row values are taken out of sequence below.
ImportGoodsIndex ImportGoodsIndex::read(Connection& c)
{
    ImportGoodsIndex index;
    const RowSet rows = c.query(QStringLiteral(
        "SELECT U.GOODSID, U.UNITID, G.CODE, U.UNITTYPE, U.BARCODE, G.STOREID FROM GOODSUNIT U "
        "JOIN GOODS G ON G.GOODSID = U.GOODSID ORDER BY U.GOODSID, U.UNITTYPE, U.UNITID"));
    for (int r = 0; r < rows.size(); ++r)
        index.add({rows.value(r, 0).toString(), rows.value(r, 1).toString(), rows.value(r, 2).toString(),
                   rows.value(r, 4).toString(), rows.value(r, 5).toString(), rows.value(r, 3).toInt()});
    return index;
}

// Returns accepted rows in file order and rejected lines as text. An empty list gives an empty
// result, and a repeated column name after mapping throws.
ImportResult checkImportLines(const QStringList& lines, const QHash<QString, QString>& matching,
                              const ImportGoodsIndex& goods)
{
    ImportResult result;
    if (lines.isEmpty())
        return result;
    const QStringList header = splitImportLine(lines.first());
    QStringList names;
    for (const QString& h : header) {
        // A column with no match keeps its own name, so a column still named like a field acts as
        // that field. Two columns mapping to one name are refused: for example, one matched to
        // 货品编号 next to a column already called 货品编号.
        const QString name = matching.value(h, h);
        if (names.contains(name))
            throw KxError(QStringLiteral("文件的列“%1”重复，不能导入").arg(name));
        names << name;
    }
    const int codeCol = names.indexOf(kCode), barcodeCol = names.indexOf(kBarcode);
    const int qtyCol = names.indexOf(kQty), priceCol = names.indexOf(kPrice);
    const auto valueAt = [](const QStringList& fields, int col) {
        // A column index of five or more, or past the end of the line, reads as empty text. A
        // quantity in the sixth column is therefore never used.
        return col >= 0 && col < kReadColumns && col < fields.size() ? fields.at(col) : QString();
    };
    result.rows.reserve(size_t(lines.size()));
    for (int i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const QString no = lineNo(i);
        const QStringList fields = splitImportLine(line);
        // A line whose field count differs from the header's is incomplete, even if its figures
        // parse.
        bool ok = fields.size() == header.size();
        double qty = 0, price = 0;
        // A figure that reads as a number but not one the books hold ("NaN", "inf", 1e308) is named
        // with its row and column; text that is no number at all leaves the line incomplete.
        QString refusal;
        // An absent column leaves the figure at 0 and never fails the line.
        const auto figure = [&](int col, const QString& name, double* out) {
            if (col < 0)
                return;
            const QString text = valueAt(fields, col).trimmed();
            const FigureProblem p = parseFigure(text, out);
            if (p == FigureProblem::None)
                return;
            ok = false;
            // Only the first refusal that spells a number is kept. Quantity is checked before
            // price, so a bad quantity hides a bad price.
            if (refusal.isEmpty() && spellsNumber(text))
                refusal = figureRefusal(figurePlace(i, name), text, p);
        };
        figure(qtyCol, kQty, &qty);
        figure(priceCol, kPrice, &price);
        if (!ok) {
            result.rejected << (refusal.isEmpty() ? QStringLiteral("数据不完整") : refusal) + QStringLiteral(":(") + no
                                   + QLatin1Char(')') + line;
            continue;
        }
        // Looks up by code when a code column exists, otherwise by barcode. With neither column
        // the key is empty, and empty barcodes are never indexed, so the line is rejected as
        // 货品不存在.
        const QString key = valueAt(fields, codeCol >= 0 ? codeCol : barcodeCol);
        const ImportGoods* g = codeCol >= 0 ? goods.byCode(key) : goods.byBarcode(key);
        if (!g) {
            result.rejected << QStringLiteral("货品不存在:(") + no + QLatin1Char(')') + line;
            continue;
        }
        ImportRow row;
        // The row keeps the file's key as written and takes the other identifier from the matched
        // goods.
        row.goodsCode = codeCol >= 0 ? key : g->code;
        row.barcode = codeCol >= 0 ? g->barcode : key;
        row.goodsId = g->goodsId;
        row.unitId = g->unitId;
        row.storeId = g->storeId;
        // Without a quantity or price column, the row keeps ImportRow's own default.
        if (qtyCol >= 0)
            row.qty = qty;
        if (priceCol >= 0)
            row.price = price;
        result.rows.push_back(std::move(row));
    }
    return result;
}

// ---- the wizard ----------------------------------------------------------------------------------------

TDlgFrmTxtInToBILL::TDlgFrmTxtInToBILL(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DlgFrmTxtInToBILL>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DlgFrmTxtInToBILL"));
    // The wizard stays above the bill window it imports into, and its help button is hidden.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_goods = new DataSet(nullptr, this);
    m_goods->setObjectName(QStringLiteral("Look_GOODS"));
    // ADOQueryXX is built field by field here. The three id fields are hidden from the grid but
    // are carried with each accepted row.
    ADOQueryXX = new DataSet(nullptr, this);
    ADOQueryXX->setObjectName(QStringLiteral("ADOQueryXX"));
    const std::pair<const char*, FieldType> fields[] = {
        {"GOODSCODE", FieldType::String}, {"GOODSBARCODE", FieldType::String}, {"QTY", FieldType::Float},
        {"PRICE", FieldType::Float}, {"GOODSID", FieldType::String}, {"UNITID", FieldType::String},
        {"STOREID", FieldType::String}};
    for (const auto& [name, type] : fields)
        ADOQueryXX->addField(QLatin1String(name), type);
    const std::pair<const char*, const char*> shown[] = {
        {"GOODSCODE", "货品编号"}, {"GOODSBARCODE", "货品条码"}, {"QTY", "数量"}, {"PRICE", "单价"}};
    for (const auto& [name, label] : shown)
        ADOQueryXX->findField(QLatin1String(name))->setDisplayLabel(QString::fromUtf8(label));
    for (const char* hidden : {"GOODSID", "UNITID", "STOREID"})
        ADOQueryXX->findField(QLatin1String(hidden))->setVisible(false);
    m_model = new DataSetModel(ADOQueryXX, this);
    // The checked lines' columns in character widths; their cells stay editable.
    ui->wwDBGrid1->setSelected({QStringLiteral("GOODSCODE\t10\t货品编号\tF"), QStringLiteral("GOODSBARCODE\t13\t货品条码\tF"),
                                QStringLiteral("QTY\t8\t数量\tF"), QStringLiteral("PRICE\t8\t单价\tF")});
    ui->wwDBGrid1->setSourceModel(m_model);
    // The first match column fits about 18 digits plus 12 pixels of margin; the second stretches
    // to fill the rest.
    const int digit = ui->GridMatch->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    ui->GridMatch->setColumnWidth(0, 18 * digit + 12);
    ui->GridMatch->horizontalHeader()->setStretchLastSection(true);

    // Each button handler runs inside guarded. Cancel connects straight to reject.
    const auto on = [this](QPushButton* b, void (TDlgFrmTxtInToBILL::*fn)()) {
        connect(b, &QPushButton::clicked, this, [this, fn] { guarded([this, fn] { (this->*fn)(); }); });
    };
    on(ui->ButtonBrowse, &TDlgFrmTxtInToBILL::ButtonBrowseClick);
    on(ui->ButtonNext, &TDlgFrmTxtInToBILL::ButtonNextClick);
    on(ui->ButtonPrior, &TDlgFrmTxtInToBILL::ButtonPriorClick);
    on(ui->ButtonADD, &TDlgFrmTxtInToBILL::ButtonADDClick);
    on(ui->ButtonDEL, &TDlgFrmTxtInToBILL::ButtonDELClick);
    on(ui->ButtonAUTO, &TDlgFrmTxtInToBILL::ButtonAUTOClick);
    on(ui->ButtonFinish, &TDlgFrmTxtInToBILL::ButtonFinishClick);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    toStep(0);
}

TDlgFrmTxtInToBILL::~TDlgFrmTxtInToBILL() = default;

int TDlgFrmTxtInToBILL::step() const { return ui->PageControl1->currentIndex(); }

Connection* TDlgFrmTxtInToBILL::connection() const { return m_goods->connection(); }

QStringList TDlgFrmTxtInToBILL::rejected() const
{
    QStringList out;
    for (int i = 0; i < ui->ListBoxReject->count(); ++i)
        out << ui->ListBoxReject->item(i)->text();
    return out;
}

// There are three pages. The label shows the step from 1, Finish replaces Next on the last page,
// and Prior is disabled on the first.
void TDlgFrmTxtInToBILL::toStep(int step)
{
    ui->PageControl1->setCurrentIndex(step);
    ui->LabelStep->setText(QStringLiteral("导入单据明细向导---3步骤之%1").arg(step + 1));
    ui->ButtonPrior->setEnabled(step > 0);
    ui->ButtonNext->setVisible(step < 2);
    ui->ButtonFinish->setVisible(step == 2);
}

void TDlgFrmTxtInToBILL::ButtonBrowseClick()
{
    const QString path = Services::files().openFile(QStringLiteral("请选择外部文件名"), QString(), QStringLiteral("文本文件 (*.txt)"));
    if (!path.isEmpty())
        ui->EditFileName->setText(path);
}

void TDlgFrmTxtInToBILL::ButtonPriorClick()
{
    if (step() > 0)
        toStep(step() - 1);
}

void TDlgFrmTxtInToBILL::ButtonNextClick()
{
    // The first page leaves only after the file reads without error; any refusal is shown and the
    // page stays.
    if (step() == 0) {
        if (ui->EditFileName->text().trimmed().isEmpty()) {
            Global().AccessDialog.ShowWarning(QStringLiteral("请先选择外部文件"));
            return;
        }
        // The file is read, and refused, before the wizard goes on.
        try {
            m_lines = readImportFile(ui->EditFileName->text().trimmed());
        } catch (const KxError& e) {
            Global().AccessDialog.ShowWarning(e.message());
            return;
        }
        startMatching();
        toStep(1);
        return;
    }
    if (step() == 1) {
        // Exactly one of 货品编号 and 货品条码 must be matched, because checkImportLines keys each line by
        // a single identifier.
        const QStringList matched = matching().values();
        if (matched.contains(kCode) && matched.contains(kBarcode)) {
            Global().AccessDialog.ShowWarning(QStringLiteral("匹配字段只能选择货品编号和货品条码其中一个，否则不能继续"));
            return;
        }
        if (!matched.contains(kCode) && !matched.contains(kBarcode)) {
            Global().AccessDialog.ShowWarning(QStringLiteral("匹配字段必须选择货品编号和货品条码其中一个，否则不能继续"));
            return;
        }
        try {
            runCheck();
        } catch (const KxError& e) {
            Global().AccessDialog.ShowWarning(e.message());
            return;
        }
        toStep(2);
    }
}

// The lists and grid are rebuilt each time the first page is left, so matches made earlier are
// dropped. Only the first header cell with a field's name is matched on its own; repeats go to the
// file list.
void TDlgFrmTxtInToBILL::startMatching()
{
    ui->ListBoxWJ->clear();
    ui->ListBoxXT->clear();
    ui->GridMatch->setRowCount(0);
    QStringList used;
    const QStringList header = m_lines.isEmpty() ? QStringList() : splitImportLine(m_lines.first());
    for (const QString& h : header) {
        if (kFields.contains(h) && !used.contains(h)) {
            const int r = ui->GridMatch->rowCount();
            ui->GridMatch->insertRow(r);
            ui->GridMatch->setItem(r, 0, new QTableWidgetItem(h));
            ui->GridMatch->setItem(r, 1, new QTableWidgetItem(h));
            used << h;
        } else {
            ui->ListBoxWJ->addItem(h);
        }
    }
    for (const QString& f : kFields)
        if (!used.contains(f))
            ui->ListBoxXT->addItem(f);
}

// The key is the file column name and the value is the system field; checkImportLines maps header
// cells through it.
QHash<QString, QString> TDlgFrmTxtInToBILL::matching() const
{
    QHash<QString, QString> m;
    for (int r = 0; r < ui->GridMatch->rowCount(); ++r)
        m.insert(ui->GridMatch->item(r, 0)->text(), ui->GridMatch->item(r, 1)->text());
    return m;
}

void TDlgFrmTxtInToBILL::ButtonADDClick()
{
    // Only names the operator chose: a list moves its current item to a neighbour when one is taken out,
    // which matched a file column with a system field nobody picked on the next 增加.
    const auto chosen = [](QListWidget* l) {
        QListWidgetItem* i = l->currentItem();
        return i && i->isSelected() ? i : nullptr;
    };
    QListWidgetItem* wj = chosen(ui->ListBoxWJ);
    QListWidgetItem* xt = chosen(ui->ListBoxXT);
    if (!wj || !xt)
        return;
    const int r = ui->GridMatch->rowCount();
    ui->GridMatch->insertRow(r);
    ui->GridMatch->setItem(r, 0, new QTableWidgetItem(wj->text()));
    ui->GridMatch->setItem(r, 1, new QTableWidgetItem(xt->text()));
    // Deleting the items removes them from their lists, so a name can be matched only once.
    delete wj;
    delete xt;
    // Current item and selection are cleared, so the next 增加 needs two fresh picks.
    for (QListWidget* l : {ui->ListBoxWJ, ui->ListBoxXT}) {
        l->setCurrentItem(nullptr);
        l->clearSelection();
    }
}

void TDlgFrmTxtInToBILL::ButtonDELClick()
{
    // Without a current row, the last match is taken back. Both names return to the ends of their
    // lists.
    const int r = ui->GridMatch->currentRow() >= 0 ? ui->GridMatch->currentRow() : ui->GridMatch->rowCount() - 1;
    if (r < 0)
        return;
    ui->ListBoxWJ->addItem(ui->GridMatch->item(r, 0)->text());
    ui->ListBoxXT->addItem(ui->GridMatch->item(r, 1)->text());
    ui->GridMatch->removeRow(r);
}

void TDlgFrmTxtInToBILL::ButtonAUTOClick()
{
    // Walking backwards keeps takeItem from shifting the items not yet visited. Names must match
    // exactly.
    for (int i = ui->ListBoxWJ->count() - 1; i >= 0; --i) {
        const QString name = ui->ListBoxWJ->item(i)->text();
        const auto same = ui->ListBoxXT->findItems(name, Qt::MatchExactly);
        if (same.isEmpty())
            continue;
        const int r = ui->GridMatch->rowCount();
        ui->GridMatch->insertRow(r);
        ui->GridMatch->setItem(r, 0, new QTableWidgetItem(name));
        ui->GridMatch->setItem(r, 1, new QTableWidgetItem(name));
        delete ui->ListBoxWJ->takeItem(i);
        delete same.first();
    }
}

void TDlgFrmTxtInToBILL::runCheck()
{
    // Going back and forward again reads the file again.
    m_lines = readImportFile(ui->EditFileName->text().trimmed());
    // The goods index is read fresh from the database on every check.
    Connection* c = connection();
    if (!c)
        throw KxError(QStringLiteral("数据库连接未打开"));
    const ImportResult result = checkImportLines(m_lines, matching(), ImportGoodsIndex::read(*c));
    ui->ListBoxReject->clear();
    ui->ListBoxReject->addItems(result.rejected);
    // Controls are disabled around the refill. The field list below must be in the same order as
    // the values in each row.
    ADOQueryXX->disableControls();
    ADOQueryXX->close();
    ADOQueryXX->open();
    QList<Field*> fields;
    for (const char* name : {"GOODSCODE", "GOODSBARCODE", "QTY", "PRICE", "GOODSID", "UNITID", "STOREID"})
        fields << &ADOQueryXX->fieldByName(QLatin1String(name));
    std::vector<QVariantList> rows;
    rows.reserve(result.rows.size());
    for (const ImportRow& r : result.rows)
        rows.push_back({r.goodsCode, r.barcode, r.qty, r.price, r.goodsId, r.unitId, r.storeId});
    ADOQueryXX->appendRows(fields, rows);
    ADOQueryXX->first();
    ADOQueryXX->enableControls();
}

void TDlgFrmTxtInToBILL::ButtonFinishClick()
{
    // A cell still being edited is posted, so the value typed last is in ADOQueryXX after accept.
    if (ADOQueryXX->isEditing())
        ADOQueryXX->post();
    accept();
}

} // namespace kx::documents
