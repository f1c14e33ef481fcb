/*
 * Builds the search dialogs of the goods, client, vendor and employee lists. Each FilterItem pairs
 * a caption with a column expression and an entry kind. The dialog gives every item a page holding
 * its entry widget. When an entry is finished, leavePage turns the entry's value into a
 * ConditionRow, stores it in m_list through set, and the lower table is rebuilt from m_list. A
 * caller opens a dialog with runFilter, which on 查找 builds the condition text from conditions() in
 * the connection's dialect.
 */
#include "basicdata/filterdialog.h"

#include "support/guard.h"

#include "app/dboperation.h"

#include "data/connection.h"
#include "widgets/datepicker.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

using E = FilterItem::Entry;

// The key defaults to the caption. closeParen is set whenever the column text contains "(", which
// holds for the sub-select columns such as "LCODE  IN (SELECT LCODE FROM GOODSTYPE WHERE NAME"
// that stop before their comparison.
FilterItem item(const QString& caption, const QString& column, E entry = E::Text, const QString& key = QString())
{
    FilterItem it;
    it.caption = caption;
    it.key = key.isEmpty() ? caption : key;
    it.column = column;
    it.entry = entry;
    it.closeParen = column.contains(QLatin1Char('('));
    return it;
}

// The remark items search the three remark fields of the record.
const QString kMemoColumn =
    QStringLiteral("(COALESCE(MEMO1,'') || ' ' || COALESCE(MEMO2,'') || ' ' || COALESCE(MEMO3,''))");

// kMemoColumn opens with "(" yet is a complete expression, so the closeParen that item() sets is
// cleared here.
FilterItem memoItem()
{
    FilterItem it = item(QStringLiteral("备注"), kMemoColumn);
    it.closeParen = false;
    return it;
}

// "备注" and "Email" are handled before the table lookup; Email gets the key "EMAIL". A caption
// missing from the table gets an empty column, because QHash::value returns a default-constructed
// string.
FilterItem partyItem(const QString& caption)
{
    static const QHash<QString, QString> columns = {
        {QStringLiteral("所属区域"), QStringLiteral("areaid in(select lcode from area where name")},
        {QStringLiteral("跟踪部门"), QStringLiteral("bumenid in (select bumenid from bumen where bumenname ")},
        {QStringLiteral("业务员"), QStringLiteral("empid in (select empid from EMPLOY where name ")},
        {QStringLiteral("法人代表"), QStringLiteral("legalrep")},
        {QStringLiteral("联系人"), QStringLiteral("contator")},
        {QStringLiteral("手机号码"), QStringLiteral("mobilephone")},
        {QStringLiteral("联系电话"), QStringLiteral("phone")},
        {QStringLiteral("备用电话"), QStringLiteral("tel2")},
        {QStringLiteral("传真"), QStringLiteral("fax")},
        {QStringLiteral("邮政编码"), QStringLiteral("zip")},
        {QStringLiteral("地址"), QStringLiteral("address")},
        {QStringLiteral("开户银行"), QStringLiteral("BANK")},
        {QStringLiteral("银行帐号"), QStringLiteral("BANKID")},
        {QStringLiteral("纳税号"), QStringLiteral("TAXID")},
        {QStringLiteral("网址"), QStringLiteral("URL")},
        {QStringLiteral("运输方式"), QStringLiteral("shiptype")},
        {QStringLiteral("送货地点"), QStringLiteral("shipto")},
    };
    if (caption == QStringLiteral("备注"))
        return memoItem();
    if (caption == QLatin1String("Email"))
        return item(caption, QStringLiteral("EMAIL"), E::Text, QStringLiteral("EMAIL"));
    return item(caption, columns.value(caption));
}

QList<FilterItem> partyItems(const QStringList& captions)
{
    QList<FilterItem> out;
    for (const QString& c : captions)
        out << partyItem(c);
    return out;
}

} // namespace

QList<FilterItem> goodsFilterItems(const QStringList& customCaptions)
{
    QList<FilterItem> out = {
        item(QStringLiteral("货品编号"), QStringLiteral("CODE")),
        item(QStringLiteral("货品名称"), QStringLiteral("name")),
        item(QStringLiteral("货品型号"), QStringLiteral("MODELNAME")),
        item(QStringLiteral("基本单位"), QStringLiteral("unit")),
        item(QStringLiteral("货品类别"), QStringLiteral("LCODE  IN (SELECT LCODE FROM GOODSTYPE WHERE NAME")),
        item(QStringLiteral("货品规格"), QStringLiteral("SPECname")),
        item(QStringLiteral("成本核算方法"),
             QStringLiteral("INF_COSTINGTYPEID IN (SELECT INF_COSTINGTYPEID FROM INF_COSTINGTYPE WHERE NAME")),
        item(QStringLiteral("自定义项目一"), QStringLiteral("OLDCODE")),
        item(QStringLiteral("自定义项目二"), QStringLiteral("FACTORY")),
        item(QStringLiteral("自定义项目三"), QStringLiteral("MAKEAREA")),
        item(QStringLiteral("默认仓库"), QStringLiteral("STOREID in (select storeid from store where storename")),
        item(QStringLiteral("存放货架"), QStringLiteral("HUOJIANAME")),
        memoItem(),
    };
    // The custom items are listed under their fixed texts; their conditions and pages carry the captions
    // the account set gave the three fields.
    for (int i = 0; i < 3; ++i) {
        // value(i) gives an empty string past the end of a shorter list, so missing or blank
        // captions leave their item unchanged.
        const QString custom = customCaptions.value(i).trimmed();
        if (!custom.isEmpty()) {
            // Positions 7, 8 and 9 are the OLDCODE, FACTORY and MAKEAREA items of the list above;
            // adding an item before them would move these indexes. Only key and label change, so
            // the item list still shows the fixed caption while the page label and the condition
            // table show the account set's caption.
            out[7 + i].key = custom;
            out[7 + i].label = custom;
        }
    }
    return out;
}

QList<FilterItem> clientFilterItems()
{
    QList<FilterItem> out = {item(QStringLiteral("客户编码"), QStringLiteral("CODE")),
                             item(QStringLiteral("客户名称"), QStringLiteral("name")),
                             item(QStringLiteral("客户等级"), QStringLiteral("lev"), E::Digits)};
    // The level takes digits only (E::Digits), and this note replaces the caption as its page
    // label.
    out[2].label = QStringLiteral("注：请输入数字");
    out += partyItems({QStringLiteral("所属区域"), QStringLiteral("跟踪部门"), QStringLiteral("业务员"),
                       QStringLiteral("法人代表"), QStringLiteral("联系人"), QStringLiteral("手机号码"),
                       QStringLiteral("联系电话"), QStringLiteral("备用电话"), QStringLiteral("传真"),
                       QStringLiteral("邮政编码"), QStringLiteral("地址"), QStringLiteral("开户银行"),
                       QStringLiteral("银行帐号"), QStringLiteral("纳税号")});
    // 信誉额度 is not in partyItem's table, so it is built directly between the two party runs to keep
    // the list order.
    out << item(QStringLiteral("信誉额度"), QStringLiteral("credit"));
    out += partyItems({QStringLiteral("Email"), QStringLiteral("网址"), QStringLiteral("运输方式"),
                       QStringLiteral("送货地点"), QStringLiteral("备注")});
    return out;
}

QList<FilterItem> vendorFilterItems()
{
    // Uses the same party captions as the client list, in a different order and without the level
    // and credit items.
    QList<FilterItem> out = {item(QStringLiteral("供应商编码"), QStringLiteral("CODE")),
                             item(QStringLiteral("供应商名称"), QStringLiteral("name"))};
    out += partyItems({QStringLiteral("所属区域"), QStringLiteral("跟踪部门"), QStringLiteral("业务员"),
                       QStringLiteral("法人代表"), QStringLiteral("联系人"), QStringLiteral("联系电话"),
                       QStringLiteral("手机号码"), QStringLiteral("备用电话"), QStringLiteral("传真"),
                       QStringLiteral("邮政编码"), QStringLiteral("地址"), QStringLiteral("Email"),
                       QStringLiteral("网址"), QStringLiteral("开户银行"), QStringLiteral("银行帐号"),
                       QStringLiteral("纳税号"), QStringLiteral("运输方式"), QStringLiteral("送货地点"),
                       QStringLiteral("备注")});
    return out;
}

QList<FilterItem> employFilterItems()
{
    // Only Choice entries get an editable combo, so any typed text becomes the searched value.
    FilterItem culture = item(QStringLiteral("学历"), QStringLiteral("CULTURE"), E::Choice);
    // The offers are a start only: any typed text is searched for.
    culture.offers = {QStringLiteral("小学"), QStringLiteral("小学大班")};
    // No widget is created for this item, so showItem turns to the blank first page and leavePage
    // adds no condition for it.
    FilterItem none = item(QString(), QString(), E::None);
    return {item(QStringLiteral("员工编码"), QStringLiteral("CODE")),
            item(QStringLiteral("员工名称"), QStringLiteral("name")),
            item(QStringLiteral("出生日期"), QStringLiteral("BIRTHDAY"), E::DateRange),
            item(QStringLiteral("性别"), QStringLiteral("SEX"), E::Sex),
            item(QStringLiteral("籍贯"), QStringLiteral("rootADDRESS")),
            culture,
            // An employee keeps the type's code (as the employee window stores it), not the type's key.
            item(QStringLiteral("员工类型"), QStringLiteral("EMPTYPEID IN (SELECT CODE FROM EMPTYPE WHERE NAME"), E::EmpType),
            item(QStringLiteral("入职日期"), QStringLiteral("joIndate"), E::DateRange),
            item(QStringLiteral("身份证号码"), QStringLiteral("IDCARD")),
            item(QStringLiteral("职务"), QStringLiteral("duty")),
            item(QStringLiteral("家庭电话"), QStringLiteral("homephone")),
            item(QStringLiteral("常用电话"), QStringLiteral("tel1")),
            item(QStringLiteral("备用电话"), QStringLiteral("tel2")),
            item(QStringLiteral("邮编"), QStringLiteral("zip")),
            item(QStringLiteral("住址"), QStringLiteral("ADDRESS")),
            item(QStringLiteral("EMAIL"), QStringLiteral("EMAIL")),
            none};
}

QStringList goodsCustomCaptions(Connection& c, const QStringList& defaults)
{
    // defaults are used only when they hold exactly three captions; otherwise the fixed texts
    // stand.
    QStringList out = defaults.size() == 3
        ? defaults
        : QStringList{QStringLiteral("自定义项目一"), QStringLiteral("自定义项目二"), QStringLiteral("自定义项目三")};
    try {
        // Each non-blank field of the first result row replaces the default at the same position.
        // An empty result or any exception leaves the captions untouched.
        const RowSet r = c.query(QStringLiteral("SELECT OLDCODE, FACTORY, MAKEAREA FROM ACCINFO WHERE GUID = '0001'"));
        for (int i = 0; i < 3 && !r.isEmpty(); ++i) {
            const QString v = r.value(0, i).toString().trimmed();
            if (!v.isEmpty())
                out[i] = v;
        }
    } catch (...) {
        // The defaults stand when the settings cannot be read.
    }
    return out;
}

FilterDialog::FilterDialog(const QString& objectName, const QString& caption, const QList<FilterItem>& items,
                           Connection* c, QWidget* parent)
    : QDialog(parent), m_items(items)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("定义条件"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* top = new QHBoxLayout(group);
    auto* itemBox = new QVBoxLayout;
    auto* itemHeader = new QLabel(QStringLiteral("条件项目"), group);
    itemHeader->setObjectName(QStringLiteral("HeaderListBox1"));
    itemBox->addWidget(itemHeader);
    m_itemList = new QListWidget(group);
    m_itemList->setObjectName(QStringLiteral("ListBox1"));
    itemBox->addWidget(m_itemList);
    m_pages = new QStackedWidget(group);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // Page 0 is the blank page, so item i's page sits at index i + 1. m_entries and m_entriesEnd
    // get one slot per item, holding null where an item has no widget, so they stay aligned with
    // m_items by index.
    m_pages->addWidget(new QWidget(m_pages));   // an item without a page
    top->addLayout(itemBox, 1);
    top->addWidget(m_pages, 2);
    outer->addWidget(group);

    for (int i = 0; i < m_items.size(); ++i) {
        const FilterItem& it = m_items[i];
        m_itemList->addItem(it.caption);
        QWidget* page = new QWidget(m_pages);
        page->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        auto* lay = new QVBoxLayout(page);
        lay->addWidget(new QLabel(it.label.isEmpty() ? it.caption + QStringLiteral("：") : it.label, page));
        QWidget* entry = nullptr;
        QWidget* entryEnd = nullptr;
        QLabel* endLabel = nullptr;
        switch (it.entry) {
        case E::Text:
        case E::Digits: {
            auto* e = new QLineEdit(page);
            if (it.entry == E::Digits)
                e->setValidator(new QIntValidator(0, 99999, e));
            // editingFinished fires on Return or when focus leaves, and that is when the typed
            // value becomes a condition.
            connect(e, &QLineEdit::editingFinished, this, &FilterDialog::leavePage);
            entry = e;
            break;
        }
        case E::DateRange: {
            // Both ends start at today, so leaving a date page untouched gives a range of today
            // only.
            auto* from = new DatePicker(QDate::currentDate(), page);
            auto* to = new DatePicker(QDate::currentDate(), page);
            for (QDateEdit* d : {from, to}) {
                d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
                d->setCalendarPopup(true);
                connect(d, &QDateEdit::editingFinished, this, &FilterDialog::leavePage);
            }
            // Each date under its own label: the entries are laid out below.
            lay->addWidget(new QLabel(QStringLiteral("起始日期："), page));
            endLabel = new QLabel(QStringLiteral("终止日期"), page);
            entry = from;
            entryEnd = to;
            break;
        }
        case E::Sex: {
            auto* box = new QWidget(page);
            auto* h = new QHBoxLayout(box);
            auto* male = new QRadioButton(QStringLiteral("男"), box);
            auto* female = new QRadioButton(QStringLiteral("女"), box);
            male->setChecked(true);
            h->addWidget(male);
            h->addWidget(female);
            // Choosing either sex sets the condition, the one checked from the start as well, by mouse or
            // by the arrow keys.
            connect(male, &QRadioButton::toggled, this, &FilterDialog::leavePage);
            connect(male, &QRadioButton::clicked, this, &FilterDialog::leavePage);
            connect(female, &QRadioButton::clicked, this, &FilterDialog::leavePage);
            entry = box;
            break;
        }
        case E::Choice:
        case E::EmpType: {
            auto* combo = new QComboBox(page);
            // The employee-type combo is not editable, so only names read from EMPTYPE can be
            // chosen.
            combo->setEditable(it.entry == E::Choice);
            if (it.entry == E::Choice) {
                combo->addItems(it.offers);
                // No item is current at first, so the editable text starts empty.
                combo->setCurrentIndex(-1);
            } else if (c) {
                try {
                    const RowSet r = c->query(QStringLiteral("SELECT NAME FROM EMPTYPE ORDER BY CODE"));
                    for (int row = 0; row < r.size(); ++row)
                        combo->addItem(r.value(row, 0).toString());
                } catch (const KxError& e) {
                    // The dialog still opens with an empty list; the operator is told why.
                    reportUnhandled(e.message());
                }
                // With no current item, leavePage's EmpType case adds nothing until a name is
                // actually picked.
                combo->setCurrentIndex(-1);
            }
            // activated fires only on a choice by the user, not on the setCurrentIndex calls
            // above.
            connect(combo, &QComboBox::activated, this, &FilterDialog::leavePage);
            // Only the editable combo has a line edit, so typed text is taken on Return or when
            // focus leaves.
            if (combo->lineEdit())
                connect(combo->lineEdit(), &QLineEdit::editingFinished, this, &FilterDialog::leavePage);
            entry = combo;
            break;
        }
        case E::None:
            break;
        }
        if (entry) {
            entry->setObjectName(QStringLiteral("Entry%1").arg(i + 1));
            lay->addWidget(entry);
        }
        if (endLabel)
            lay->addWidget(endLabel);
        if (entryEnd) {
            entryEnd->setObjectName(QStringLiteral("Entry%1End").arg(i + 1));
            lay->addWidget(entryEnd);
        }
        lay->addStretch();
        m_pages->addWidget(page);
        m_entries << entry;
        m_entriesEnd << entryEnd;
    }
    connect(m_itemList, &QListWidget::currentRowChanged, this, &FilterDialog::showItem);

    auto* panel = new QGroupBox(QStringLiteral("已定义数据过滤条件"), this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* pl = new QVBoxLayout(panel);
    m_table = new QTableWidget(0, 2, panel);
    m_table->setObjectName(objectName == QLatin1String("uformfilterEMPLOY1") ? QStringLiteral("VLe1")
                                                                            : QStringLiteral("VLE1"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("条件项目"), QStringLiteral("条件符号及条件值")});
    // The rows are changed through the pages only, in the goods dialog as well: a value typed into the
    // list would reach the search as SQL text, and a row typed there would have no column to search.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    // In the goods dialog a double click on the table does nothing; in the other dialogs it passes
    // the row to m_list.doubleClick.
    if (objectName != QLatin1String("formGOODsfilter"))
        connect(m_table, &QTableWidget::cellDoubleClicked, this, &FilterDialog::listDoubleClicked);
    pl->addWidget(m_table);
    outer->addWidget(panel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [&](const QString& name, const QString& text, void (FilterDialog::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // With no auto-default button, Return in an entry only finishes that entry and does not
        // press 查找 or another button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    // Importing and exporting a condition list are not offered: the two buttons stay hidden.
    for (const auto& [name, text] : {std::pair{"Button1", "导入. . ."}, std::pair{"Button2", "导出. . ."}}) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->hide();
        buttons->addWidget(b);
    }
    button(QStringLiteral("Button3"), QStringLiteral("清除"), &FilterDialog::clearConditions);
    button(QStringLiteral("Button4"), QStringLiteral("取消"), &FilterDialog::cancelDialog);
    button(QStringLiteral("Button5"), QStringLiteral("查找"), &FilterDialog::find);
    outer->addLayout(buttons);
    resize(560, 460);
}

QWidget* FilterDialog::entry(int index) const
{
    return m_entries.value(index);
}

QWidget* FilterDialog::entryEnd(int index) const
{
    return m_entriesEnd.value(index);
}

void FilterDialog::showItem(int index)
{
    // Setting the list row below emits currentRowChanged, which calls showItem again with the same
    // index; this check ends that second call at once.
    if (index == m_current)
        return;
    m_current = index;
    if (m_itemList->currentRow() != index)
        m_itemList->setCurrentRow(index);
    const bool hasPage = index >= 0 && index < m_items.size() && m_entries[index];
    // An index outside the items, such as -1 when the list is cleared, or an item without a widget
    // shows the blank page 0.
    m_pages->setCurrentIndex(hasPage ? index + 1 : 0);
}

void FilterDialog::leavePage()
{
    // Only the entry of the current item is read, so editingFinished from a page must arrive while
    // its item is still current.
    const int i = m_current;
    if (i < 0 || i >= m_items.size() || !m_entries[i])
        return;
    const FilterItem& it = m_items[i];
    ConditionRow row;
    row.key = it.key;
    row.column = it.column;
    row.closeParen = it.closeParen;
    switch (it.entry) {
    case E::Text:
        row.operand = static_cast<QLineEdit*>(m_entries[i])->text();
        break;
    case E::Digits:
        row.op = ConditionRow::Op::Equal;
        row.blankBeforeOp = true;
        row.operand = static_cast<QLineEdit*>(m_entries[i])->text().trimmed();
        // No number, no condition: an empty level would be compared with the number column as text.
        if (row.operand.isEmpty()) {
            // Clearing the number removes the row stored earlier under this key.
            m_list.removeAt(m_list.indexOf(row.key));
            refreshList();
            return;
        }
        break;
    // A date range becomes two rows: the start under the item's key with AtLeast, and the end
    // under the key plus a trailing space with AtMost. Because the keys differ, set keeps both
    // rows. Example: for 出生日期 from A to B, the rows are "出生日期" >= A and "出生日期 " <= B.
    case E::DateRange: {
        row.op = ConditionRow::Op::AtLeast;
        row.operand = static_cast<QDateEdit*>(m_entries[i])->date().toString(Qt::ISODate);
        m_list.set(row);
        row.key = it.key + QLatin1Char(' ');
        row.op = ConditionRow::Op::AtMost;
        row.operand = static_cast<QDateEdit*>(m_entriesEnd[i])->date().toString(Qt::ISODate);
        break;
    }
    case E::Sex: {
        const auto radios = m_entries[i]->findChildren<QRadioButton*>();
        row.op = ConditionRow::Op::Equal;
        // The first radio child found is taken as 男 because it is created first; any other state
        // reads as 女.
        row.operand = radios.value(0) && radios[0]->isChecked() ? QStringLiteral("男") : QStringLiteral("女");
        break;
    }
    case E::Choice:
        row.operand = static_cast<QComboBox*>(m_entries[i])->currentText();
        break;
    case E::EmpType: {
        auto* combo = static_cast<QComboBox*>(m_entries[i]);
        // Without a chosen type, nothing is stored and the table is not rebuilt.
        if (combo->currentIndex() < 0)
            return;
        row.op = ConditionRow::Op::Equal;
        row.operand = combo->currentText();
        break;
    }
    case E::None:
        return;
    }
    m_list.set(row);
    refreshList();
}

void FilterDialog::refreshList()
{
    // The table is rebuilt from m_list after every change, with the key in column 0 and valueText
    // in column 1; setRowCount drops rows beyond the new size.
    m_table->setRowCount(m_list.size());
    for (int r = 0; r < m_list.size(); ++r) {
        m_table->setItem(r, 0, new QTableWidgetItem(m_list.at(r).key));
        m_table->setItem(r, 1, new QTableWidgetItem(m_list.at(r).valueText()));
    }
}

void FilterDialog::clearConditions()
{
    m_list.clear();
    refreshList();
}

void FilterDialog::cancelDialog()
{
    // The conditions are cleared before rejecting, so conditions() read after a cancel is empty.
    clearConditions();
    reject();
}

void FilterDialog::find()
{
    accept();
}

void FilterDialog::listDoubleClicked()
{
    // The double click has just made the clicked row current, so currentRow names the row that was
    // double-clicked; the table is then rebuilt from the changed list.
    m_list.doubleClick(m_table->currentRow());
    refreshList();
}

FilterDialog* createGoodsFilter(Connection& c, QWidget* parent)
{
    // Only the goods dialog reads the account set's custom captions. The caller owns each returned
    // dialog, and runFilter deletes it.
    return new FilterDialog(QStringLiteral("formGOODsfilter"), QStringLiteral("货品资料过滤"),
                            goodsFilterItems(goodsCustomCaptions(c)), &c, parent);
}

FilterDialog* createClientFilter(Connection& c, QWidget* parent)
{
    return new FilterDialog(QStringLiteral("FormClientFilter"), QStringLiteral("客户资料过滤"), clientFilterItems(),
                            &c, parent);
}

FilterDialog* createVendorFilter(Connection& c, QWidget* parent)
{
    return new FilterDialog(QStringLiteral("FormVENDORFilter"), QStringLiteral("供应商资料过滤"),
                            vendorFilterItems(), &c, parent);
}

FilterDialog* createEmployFilter(Connection& c, QWidget* parent)
{
    return new FilterDialog(QStringLiteral("uformfilterEMPLOY1"), QStringLiteral("员工资料过滤"), employFilterItems(),
                            &c, parent);
}

namespace {

bool runFilter(FilterDialog* dialog, Connection& c, QString& condition)
{
    // The dialog is owned from the start, so it is deleted on every path, including an exception
    // from the runner or from build.
    std::unique_ptr<FilterDialog> owner(dialog);
    if (TDBOperation::dialogRunner()(*dialog) != QDialog::Accepted)
        return false;
    // condition is written only when 查找 accepted the dialog; on a cancel the function returns
    // false and leaves condition as it was.
    condition = dialog->conditions().build(c.dialect());
    return true;
}

} // namespace

bool BuildGoodsFilter(Connection& c, QString& condition, QWidget* parent)
{
    // Each Build function opens its dialog through TDBOperation::dialogRunner and returns true
    // only when 查找 was pressed.
    return runFilter(createGoodsFilter(c, parent), c, condition);
}

bool BuildClientFilter(Connection& c, QString& condition, QWidget* parent)
{
    return runFilter(createClientFilter(c, parent), c, condition);
}

bool BuildVendorFilter(Connection& c, QString& condition, QWidget* parent)
{
    return runFilter(createVendorFilter(c, parent), c, condition);
}

bool BuildEmployFilter(Connection& c, QString& condition, QWidget* parent)
{
    return runFilter(createEmployFilter(c, parent), c, condition);
}

} // namespace kx
