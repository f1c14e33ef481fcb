/*
 * A three-page dialog drives the import. Page 0 picks the workbook and the target, page 1 pairs
 * fields with sheet columns, and page 2 shows the staged rows and rejects and writes the rows. The
 * next button acts by the current page. Entering page 1 rebuilds the pairing from the dictionary,
 * and entering page 2 refills its views from m_stage. m_target, m_sheet, m_pairing and m_stage
 * carry the state from page to page, going back drops the stage, and every button and menu handler
 * runs through guarded.
 */
#include "basicdata/datainto.h"

#include "app/global.h"
#include "app/routines.h"
#include "data/connection.h"
#include "support/errors.h"
#include "support/gbk.h"
#include "support/guard.h"
#include "support/services.h"

#include <QAction>
#include <QButtonGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// Indexed by the id of the checked target radio button.
const QString kTargets[3] = {QStringLiteral("GOODS"), QStringLiteral("VENDOR"), QStringLiteral("CLIENT")};

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // No button becomes the dialog's default, so Enter in the file field presses none of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TformDatainto::TformDatainto(Connection& c, QWidget* parent) : QDialog(parent), m_c(c)
{
    setObjectName(QStringLiteral("formDatainto"));
    setWindowTitle(QStringLiteral("数据的导入"));
    auto* outer = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_pages, 1);

    // Page 1: workbook and target.
    auto* p1 = new QWidget(m_pages);
    p1->setObjectName(QStringLiteral("Tab1"));
    auto* l1 = new QVBoxLayout(p1);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("EXCEL文件："), p1));
    m_file = new QLineEdit(p1);
    m_file->setObjectName(QStringLiteral("Edit1"));
    fileRow->addWidget(m_file, 1);
    auto* pick = new QToolButton(p1);
    pick->setObjectName(QStringLiteral("SpeedButton1"));
    pick->setText(QStringLiteral("..."));
    connect(pick, &QToolButton::clicked, this, [this] { guarded([this] { SpeedButton1Click(); }); });
    fileRow->addWidget(pick);
    l1->addLayout(fileRow);
    auto* group = new QGroupBox(QStringLiteral("导入的数据"), p1);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* gl = new QVBoxLayout(group);
    m_targets = new QButtonGroup(this);
    const QString captions[3] = {QStringLiteral("货品档案资料"), QStringLiteral("供应商档案资料"), QStringLiteral("客户档案资料")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(captions[i], group);
        r->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        // The ids 0..2 index kTargets.
        m_targets->addButton(r, i);
        gl->addWidget(r);
    }
    // With the first button checked, checkedId normally gives a valid index.
    m_targets->button(0)->setChecked(true);
    l1->addWidget(group);
    l1->addStretch();
    m_pages->addWidget(p1);

    // Page 2: pairing.
    auto* p2 = new QWidget(m_pages);
    p2->setObjectName(QStringLiteral("Tab2"));
    auto* l2 = new QVBoxLayout(p2);
    auto* lists = new QHBoxLayout;
    auto* fieldBox = new QVBoxLayout;
    fieldBox->addWidget(new QLabel(QStringLiteral("数据库字段："), p2));
    m_fieldList = new QListWidget(p2);
    m_fieldList->setObjectName(QStringLiteral("ListBox1"));
    fieldBox->addWidget(m_fieldList);
    auto* columnBox = new QVBoxLayout;
    columnBox->addWidget(new QLabel(QStringLiteral("EXCEL表字段："), p2));
    m_columnList = new QListWidget(p2);
    m_columnList->setObjectName(QStringLiteral("ListBox2"));
    columnBox->addWidget(m_columnList);
    auto* pairButtons = new QVBoxLayout;
    auto* pairBtn = makeButton(p2, QStringLiteral("ButtonPIPEI"), QStringLiteral("匹配"));
    auto* defaultBtn = makeButton(p2, QStringLiteral("ButtonMRPIPEI"), QStringLiteral("默认匹配"));
    connect(pairBtn, &QPushButton::clicked, this, [this] { guarded([this] { ButtonPIPEIClick(); }); });
    connect(defaultBtn, &QPushButton::clicked, this, [this] { guarded([this] { ButtonMRPIPEIClick(); }); });
    pairButtons->addStretch();
    pairButtons->addWidget(pairBtn);
    pairButtons->addWidget(defaultBtn);
    pairButtons->addStretch();
    lists->addLayout(fieldBox);
    lists->addLayout(pairButtons);
    lists->addLayout(columnBox);
    l2->addLayout(lists, 1);
    l2->addWidget(new QLabel(QStringLiteral("匹配表达式："), p2));
    m_pairGrid = new QTableWidget(0, 2, p2);
    m_pairGrid->setObjectName(QStringLiteral("DBGrid1"));
    m_pairGrid->setHorizontalHeaderLabels({QStringLiteral("数据库字段"), QStringLiteral("EXCEL表字段")});
    // The pair grid is read-only; pairs change only through the buttons and the Delete action.
    m_pairGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pairGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A right click on the pair grid shows the Delete action added below.
    m_pairGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* undo = new QAction(QStringLiteral("删除"), m_pairGrid);
    undo->setObjectName(QStringLiteral("N1"));
    connect(undo, &QAction::triggered, this, [this] { guarded([this] { N1Click(); }); });
    m_pairGrid->addAction(undo);
    l2->addWidget(m_pairGrid, 1);
    m_pages->addWidget(p2);

    // Page 3: review.
    auto* p3 = new QWidget(m_pages);
    p3->setObjectName(QStringLiteral("Tab3"));
    auto* l3 = new QVBoxLayout(p3);
    l3->addWidget(new QLabel(QStringLiteral("以下是可以成功填加的记录："), p3));
    m_stageGrid = new QTableWidget(p3);
    m_stageGrid->setObjectName(QStringLiteral("wwDBGrid1"));
    // Column 0's header becomes "第n条记录" for the current row, replacing the first caption that
    // fillStageViews set.
    connect(m_stageGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_stageGrid->columnCount() > 0 && row >= 0)
            m_stageGrid->setHorizontalHeaderItem(
                0, new QTableWidgetItem(QStringLiteral("第") + QString::number(row + 1) + QStringLiteral("条记录")));
    });
    l3->addWidget(m_stageGrid, 2);
    l3->addWidget(new QLabel(QStringLiteral("以下是由于某种原因不可以成功填加的记录："), p3));
    m_rejects = new QPlainTextEdit(p3);
    m_rejects->setObjectName(QStringLiteral("Memo1"));
    m_rejects->setReadOnly(true);
    l3->addWidget(m_rejects, 1);
    auto* exportBtn = makeButton(p3, QStringLiteral("Button4"), QStringLiteral("导出不能填加的记录"));
    connect(exportBtn, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });
    l3->addWidget(exportBtn, 0, Qt::AlignLeft);
    m_pages->addWidget(p3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = makeButton(this, QStringLiteral("Button1"), QStringLiteral("上一步"));
    m_next = makeButton(this, QStringLiteral("Button2"), QStringLiteral("下一步"));
    auto* cancel = makeButton(this, QStringLiteral("Button3"), QStringLiteral("取消"));
    connect(m_back, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(m_next, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    resize(720, 540);
    showPage(0);
}

int TformDatainto::page() const
{
    return m_pages->currentIndex();
}

// Entering page 1 resets the pairing each time, including on the way back from page 2, so earlier
// pairings are lost. The last page's next button reads 完成.
void TformDatainto::showPage(int index)
{
    m_pages->setCurrentIndex(index);
    m_back->setEnabled(index > 0);
    m_next->setText(index == 2 ? QStringLiteral("完成") : QStringLiteral("下一步"));
    if (index == 1) {
        m_pairing.reset(readImportDictionary(m_c, m_target), m_sheet.columns);
        fillPairingViews();
    }
    if (index == 2)
        fillStageViews();
}

void TformDatainto::SpeedButton1Click()
{
    const QString f = Services::files().openFile(QStringLiteral("打开"), QString(), QStringLiteral("EXCEL文件 (*.xls *.XLS)"));
    if (!f.isEmpty())
        m_file->setText(f);
}

void TformDatainto::Button2Click()
{
    switch (page()) {
    case 0: nextFromFirst(); break;
    case 1: nextFromSecond(); break;
    default: finish(); break;
    }
}

// Going back drops the staged rows and rejects; the next staging builds them again.
void TformDatainto::Button1Click()
{
    if (page() > 0) {
        m_stage = ImportStage();
        showPage(page() - 1);
    }
}

void TformDatainto::Button3Click()
{
    reject();
}

void TformDatainto::nextFromFirst()
{
    // max guards an unchecked group (-1), which falls back to GOODS. The target is read before the
    // file check.
    m_target = kTargets[std::max(0, m_targets->checkedId())];
    if (m_file->text().trimmed().isEmpty()) {
        Global().AccessDialog.ShowError(QStringLiteral("没有选择Excel表！"));
        return;
    }
    m_sheet = SheetReader::read(m_file->text().trimmed());
    showPage(1);
}

void TformDatainto::fillPairingViews()
{
    m_fieldList->clear();
    for (const ImportField& f : m_pairing.fields())
        m_fieldList->addItem(f.caption);
    m_columnList->clear();
    for (const ImportColumn& c : m_pairing.columns())
        m_columnList->addItem(c.name);
    // The last pair is selected, so Delete acts on the newest pairing unless another row is
    // chosen.
    m_pairGrid->setRowCount(int(m_pairing.pairs().size()));
    for (int r = 0; r < m_pairing.pairs().size(); ++r) {
        m_pairGrid->setItem(r, 0, new QTableWidgetItem(m_pairing.pairs()[r].caption));
        m_pairGrid->setItem(r, 1, new QTableWidgetItem(m_pairing.pairs()[r].column));
    }
    if (m_pairGrid->rowCount() > 0)
        m_pairGrid->setCurrentCell(m_pairGrid->rowCount() - 1, 0);
}

void TformDatainto::ButtonPIPEIClick()
{
    // currentRow is -1 without a selection, which pair answers with its message.
    const QString msg = m_pairing.pair(m_fieldList->currentRow(), m_columnList->currentRow());
    if (!msg.isEmpty()) {
        Global().AccessDialog.ShowInfo(msg);
        return;
    }
    fillPairingViews();
}

void TformDatainto::ButtonMRPIPEIClick()
{
    // The count is not used; the message appears only when there are no pairs at all, including
    // manual ones.
    m_pairing.defaultPair();
    fillPairingViews();
    if (m_pairing.pairs().isEmpty())
        Global().AccessDialog.ShowInfo(QStringLiteral("没有所匹配的字段，注意：字段是以名称互相匹配的！"));
}

void TformDatainto::N1Click()
{
    if (m_pairing.pairs().isEmpty())
        return;
    // Without a selected row, the first pair is undone.
    m_pairing.undo(std::max(0, m_pairGrid->currentRow()));
    fillPairingViews();
}

void TformDatainto::nextFromSecond()
{
    // One message per missing mandatory caption before the step is refused.
    const QStringList missing = m_pairing.missingMandatory();
    for (const QString& caption : missing)
        Global().AccessDialog.ShowInfo(QStringLiteral("[") + caption + QStringLiteral("]") + QStringLiteral("为必选字段，请选择！"));
    if (!missing.isEmpty())
        return;
    if (m_pairing.pairs().isEmpty()) {
        Global().AccessDialog.ShowError(QStringLiteral("没有选择匹配的项目！"));
        return;
    }
    // If staging throws, showPage is not reached and the dialog stays on the pairing page.
    m_stage = stageImport(m_c, m_target, m_sheet, m_pairing);
    showPage(2);
}

void TformDatainto::fillStageViews()
{
    m_stageGrid->clear();
    // Columns follow the pairing order of the captions. The cells stay editable, and
    // readStagedEdits reads them back before the insert.
    m_stageGrid->setColumnCount(int(m_stage.captions.size()));
    m_stageGrid->setHorizontalHeaderLabels(m_stage.captions);
    m_stageGrid->setRowCount(int(m_stage.rows.size()));
    for (int r = 0; r < m_stage.rows.size(); ++r)
        for (int c = 0; c < m_stage.captions.size(); ++c)
            m_stageGrid->setItem(r, c, new QTableWidgetItem(m_stage.rows[r].values.value(c)));
    for (int c = 0; c < m_stage.captions.size(); ++c)
        m_stageGrid->setColumnWidth(c, m_stageGrid->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 20);
    m_rejects->setPlainText(m_stage.rejects.join(QLatin1Char('\n')));
}

// Copies the grid's text back into the staged rows; a cell without an item keeps its staged value.
void TformDatainto::readStagedEdits()
{
    for (int r = 0; r < m_stage.rows.size() && r < m_stageGrid->rowCount(); ++r)
        for (int c = 0; c < m_stage.captions.size(); ++c)
            if (QTableWidgetItem* it = m_stageGrid->item(r, c))
                m_stage.rows[r].values[c] = it->text();
}

// Edits are read first, so the insert judges what the operator sees. A refused row keeps the
// dialog open, while any other failure is logged, reported and then falls through to accept, which
// closes the dialog.
void TformDatainto::finish()
{
    readStagedEdits();
    if (m_stage.rows.isEmpty()) {
        Global().AccessDialog.ShowInfo(QStringLiteral("没有符合条件的数据可以导入"));
        return;
    }
    try {
        const int n = insertImport(m_c, m_stage);
        Global().AccessDialog.ShowInfo(QStringLiteral("成功添加") + QString::number(n) + QStringLiteral("条记录！"));
    } catch (const ImportRefused& e) {
        // A row changed in the grid no longer passes: nothing was added, and the rows stay to be mended.
        Global().AccessDialog.ShowWarning(QStringLiteral("导入失败！以下记录不能添加：\n") + e.message());
        return;
    } catch (const std::exception& e) {
        // A KxError gives its own message to the log; other exceptions give what().
        const KxError* kx = dynamic_cast<const KxError*>(&e);
        WriteErrorLog(QStringLiteral("数据的导入：") + (kx ? kx->message() : QString::fromUtf8(e.what())));
        Global().AccessDialog.ShowInfo(QStringLiteral("导入失败！不明错误。"));
    }
    accept();
}

void TformDatainto::Button4Click()
{
    // A name without a suffix gets ".txt". Lines end in CRLF and are written as gbk::textFileBytes
    // of the text. QSaveFile replaces the file only on commit, and any failure raises a KxError
    // naming the path.
    QString path = Services::files().saveFile(QStringLiteral("导出不能填加的记录"), QString(), QStringLiteral("文本文件 (*.txt *.TXT)"));
    if (path.isEmpty())
        return;   // cancelled: nothing is written
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    QString text;
    for (const QString& line : m_stage.rejects)
        text += line + QStringLiteral("\r\n");
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(gbk::textFileBytes(text)) < 0 || !f.commit())
        throw KxError(QStringLiteral("无法写入文件：") + path);
    Global().AccessDialog.ShowInfo(QStringLiteral("成功导出"));
}

void ImportBaseDataWizard(Connection& c, QWidget* parent)
{
    TformDatainto wizard(c, parent);
    // Runs the wizard modally and returns when it closes.
    wizard.exec();
}

} // namespace kx
