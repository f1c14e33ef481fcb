/*
 * Shows every GOODSUNIT row joined to its goods' code, name, specification and model in one grid
 * where the prices are typed in place. The base window's record list, side panel and record tool
 * buttons are hidden, so this grid is the only working view. formShow opens the grid on the rows
 * that have a unit name. searchWith and ActionRefreshExecute reopen it, and like closeEvent they
 * first write a row still being edited. Writes go to GOODSUNIT by GOODSID and UNITID, and the
 * joined and identifying columns are made read-only on each open.
 */
#include "basicdata/goodsprice.h"

#include "app/global.h"
#include "app/routines.h"
#include "basicdata/figuredelegate.h"
#include "data/dataset.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace kx {

namespace {

// The text ends in a space so openPrices can append either a WHERE clause or the ORDER BY
// directly.
const QString kSelect = QStringLiteral(
    "SELECT GOODSUNIT.*, GOODS.CODE, GOODS.SPECNAME, GOODS.NAME, GOODS.MODELNAME "
    "FROM GOODSUNIT LEFT JOIN GOODS ON GOODS.GOODSID = GOODSUNIT.GOODSID ");

// The spec for the base window: the GOODS table keyed by GOODSID, with the five picture columns
// listed as blob columns so the base leaves them out of its column list. It also sets the goods
// search dialog and the saved list layout name.
MasterSpec priceSpec()
{
    MasterSpec s;
    s.className = QStringLiteral("TFormGOODSPRICE");
    s.caption = QStringLiteral("设置货品价格");
    s.table = QStringLiteral("GOODS");
    s.keyColumn = QStringLiteral("GOODSID");
    s.keySequence = QStringLiteral("GOODS");
    s.blobColumns = {QStringLiteral("GOODSIMAGE1"), QStringLiteral("GOODSIMAGE2"), QStringLiteral("GOODSIMAGE3"),
                     QStringLiteral("GOODSIMAGE4"), QStringLiteral("GOODSIMAGE5")};
    s.filter = MasterFilter::Goods;
    s.layoutName = QStringLiteral("FormGOODSPRICE");
    return s;
}

// Names are compared upper-cased in the afterOpen handler below, so the grid's "ModelName" entry
// still matches MODELNAME here.
const QStringList kReadOnly{QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("SPECNAME"), QStringLiteral("MODELNAME"),
                            QStringLiteral("RATE"), QStringLiteral("UNITNAME"), QStringLiteral("BARCODE"), QStringLiteral("WEIGHTCODE"),
                            QStringLiteral("GOODSID"), QStringLiteral("UNITID"), QStringLiteral("UNITTYPE")};

} // namespace

TFormGOODSPRICE::TFormGOODSPRICE(QWidget* parent) : TFormClientGongGoods(priceSpec(), parent)
{
    for (const char* name : {"ToolButtonNEW", "ToolButtonEDIT", "ToolButtonDELETE", "ToolButtonCANCEL", "ToolButtonPOST",
                             "ToolButtonPRINT", "ToolButtonDataTo", "ToolButtonPrintStyle", "ToolButton1"})
        if (auto* b = findChild<QToolButton*>(QString::fromLatin1(name)))
            b->hide();
    recordList()->hide();
    if (QWidget* panel = findChild<QWidget*>(QStringLiteral("Panel1")))
        panel->hide();

    // A second data set on the record's own connection; it reads rows in packets of 200.
    m_prices = new DataSet(recordDataSet()->connection(), this);
    m_prices->setObjectName(QStringLiteral("ADOQuery2"));
    m_prices->setPacketSize(200);
    m_prices->setUpdateTable(QStringLiteral("GOODSUNIT"));
    // A goods has one row per unit, so a row is written back by its two-part key.
    m_prices->setKeyFields(QStringLiteral("GOODSID;UNITID"));
    // The read-only flags are applied after every open, so each reopen by search or refresh
    // carries them again.
    connect(m_prices, &DataSet::afterOpen, this, [this] {
        for (int i = 0; i < m_prices->fieldCount(); ++i) {
            Field* f = m_prices->field(i);
            f->setReadOnly(kReadOnly.contains(f->name().toUpper()));
        }
    });
    m_grid = new Grid(this);
    m_grid->setObjectName(QStringLiteral("wwDBGrid2"));
    auto* model = new DataSetModel(m_prices, m_grid);
    m_grid->setSourceModel(model);
    // The prices are typed in place; a row is written as each price is entered.
    MakeTypable(m_grid, model);
    // Each entry is tab-separated: field, width, caption and a T or F flag. The T columns are the
    // ones made read-only above; the F price columns add a group caption, 参考 or 批发.
    m_grid->setSelected({QStringLiteral("CODE\t16\t货品编号\tT"), QStringLiteral("NAME\t30\t货品名称\tT"),
                         QStringLiteral("SPECNAME\t16\t货品规格\tT"), QStringLiteral("ModelName\t20\t型号\tT"),
                         QStringLiteral("RATE\t6\t比率\tT"), QStringLiteral("UNITNAME\t6\t单位\tT"),
                         QStringLiteral("BARCODE\t16\t货品条码\tT"), QStringLiteral("WEIGHTCODE\t10\t称重商品编码\tT"),
                         QStringLiteral("PPRICE\t8\t采购价\tF\t参考"), QStringLiteral("SPRICE\t8\t销售价\tF\t参考"),
                         QStringLiteral("VIPPRICE\t8\t会员价\tF\t参考"), QStringLiteral("LPRICE1\t8\t一级\tF\t批发"),
                         QStringLiteral("LPRICE2\t8\t二级\tF\t批发"), QStringLiteral("LPRICE3\t8\t三级\tF\t批发")});
    if (auto* body = findChild<QHBoxLayout*>(QStringLiteral("layoutBody")))
        body->addWidget(m_grid, 1);
}

// The base formShow also opens the hidden goods list; the grid then lists only the units with a
// non-empty name.
void TFormGOODSPRICE::formShow()
{
    TFormClientGongGoods::formShow();
    openPrices(QStringLiteral("WHERE GOODSUNIT.UNITNAME <> '' "));
}

// The data set is closed first so the new SQL takes effect. An empty where lists every GOODSUNIT
// row, including unnamed units, sorted by goods code and then unit type.
void TFormGOODSPRICE::openPrices(const QString& where)
{
    m_prices->close();
    m_prices->setSql(kSelect + where + QStringLiteral("ORDER BY GOODS.CODE, GOODSUNIT.UNITTYPE"));
    m_prices->open();
}

// A row being typed is written before the query is replaced.
void TFormGOODSPRICE::searchWith(const QString& condition)
{
    if (m_prices->isEditing())
        DBOperation1->DataSetPost(m_prices);
    // A blank condition lists every unit row, not the named-unit subset that formShow opens.
    if (condition.trimmed().isEmpty()) {
        openPrices(QString());
        return;
    }
    // The condition goes into the SQL as given. If the server cannot run it, the error is logged
    // and shown, and the grid falls back to all rows.
    try {
        openPrices(QStringLiteral("WHERE ") + condition + QLatin1Char(' '));
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        WriteErrorLog(text);
        Global().AccessDialog.ShowError(QStringLiteral("查找条件不能执行，将列出全部记录：") + text);
        openPrices(QString());
    }
}

// If the typed row cannot be written, the grid stays open as it is and is not reread.
void TFormGOODSPRICE::ActionRefreshExecute()
{
    if (m_prices->isEditing() && !DBOperation1->DataSetPost(m_prices))
        return;
    m_prices->close();
    m_prices->open();
}

void TFormGOODSPRICE::closeEvent(QCloseEvent* e)
{
    // A price typed and not yet written goes in before the window closes.
    if (m_prices->isEditing() && !DBOperation1->DataSetPost(m_prices)) {
        // Ignoring the event keeps the window open with the row still in edit.
        e->ignore();
        return;
    }
    TFormClientGongGoods::closeEvent(e);
}

} // namespace kx
