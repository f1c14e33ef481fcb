/*
 * Reads a workbook through SheetReader::read, turns it into comma-separated text, shows that text
 * in a read-only view and saves it as a .txt file in the bytes gbk::textFileBytes produces. The
 * window holds only the workbook name and the text shown. Each export rereads the file named in
 * the field, so the name can be picked with Button1Click or typed by hand, and exporting needs no
 * earlier step.
 */
#include "basicdata/exceltotext.h"

#include "app/global.h"
#include "support/errors.h"
#include "support/gbk.h"
#include "support/guard.h"
#include "support/services.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace kx {

// The header line joins the column names untrimmed, while body cells are trimmed. Example: columns
// {"A","B"} and a row {" 1 ","x"} give "A,B\r\n1,x\r\n"; with no columns and no rows the result is
// a lone CR LF.
QString sheetToCsvText(const Sheet& sheet)
{
    QString out = sheet.columns.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const QStringList& row : sheet.rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString& c : row)
            cells << c.trimmed();
        out += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

TFormExeclToTxt::TFormExeclToTxt(QWidget* parent) : TFormRoot(parent)
{
    setObjectName(QStringLiteral("FormExeclToTxt"));
    setWindowTitle(QStringLiteral("Execl文件转为文本文件（文本文件以逗号为分隔符号）"));
    auto* lay = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(QStringLiteral("EXECL文件名称："), this);
    fileLabel->setObjectName(QStringLiteral("Label1"));
    fileRow->addWidget(fileLabel);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("Edit1"));
    fileRow->addWidget(m_file, 1);
    lay->addLayout(fileRow);
    auto* memoLabel = new QLabel(QStringLiteral("文本文件内容："), this);
    memoLabel->setObjectName(QStringLiteral("Label2"));
    lay->addWidget(memoLabel);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    lay->addWidget(m_memo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Every button runs its slot through guarded, so the KxError that Button2Click throws on a
    // failed write goes to guarded rather than straight back into the click signal.
    const auto button = [&](QHBoxLayout* row, const QString& name, const QString& text, void (TFormExeclToTxt::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, slot] { guarded([this, slot] { (this->*slot)(); }); });
        row->addWidget(b);
    };
    // The workbook is chosen beside its name; exporting and closing sit under the text.
    button(fileRow, QStringLiteral("Button1"), QStringLiteral("打开EXECL文件"), &TFormExeclToTxt::Button1Click);
    button(buttons, QStringLiteral("Button2"), QStringLiteral("导出为文本格式"), &TFormExeclToTxt::Button2Click);
    button(buttons, QStringLiteral("Button3"), QStringLiteral("关闭"), &TFormExeclToTxt::Button3Click);
    lay->addLayout(buttons);
    resize(640, 480);
}

void TFormExeclToTxt::Button1Click()
{
    // An empty result means the dialog was cancelled, and the field keeps the name it had.
    const QString f = Services::files().openFile(QStringLiteral("打开EXECL文件"), QString(), QStringLiteral("EXCEL文件 (*.xls *.XLS)"));
    if (!f.isEmpty())
        m_file->setText(f);
}

void TFormExeclToTxt::Button2Click()
{
    if (m_file->text().trimmed().isEmpty()) {
        Global().AccessDialog.ShowError(QStringLiteral("没有选择Excel表！"));
        return;
    }
    // The text is shown before the save dialog opens, so it stays visible even when saving is then
    // cancelled.
    const QString text = sheetToCsvText(SheetReader::read(m_file->text().trimmed()));
    m_memo->setPlainText(text);
    QString target = Services::files().saveFile(QStringLiteral("导出为文本格式"), QString(), QStringLiteral("文本文件 (*.txt *.TXT)"));
    if (target.isEmpty())
        return;   // cancelled: nothing is written
    // Example: "out" becomes "out.txt", while "out.TXT" is kept as it is.
    if (!target.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        target += QStringLiteral(".txt");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves an existing file as it was. A failure to open, write or commit is reported as one
    // KxError naming the target.
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly) || f.write(gbk::textFileBytes(text)) < 0 || !f.commit())
        throw KxError(QStringLiteral("无法写入文件：") + target);
    Global().AccessDialog.ShowInfo(QStringLiteral("成功导出"));
}

void TFormExeclToTxt::Button3Click()
{
    close();
}

} // namespace kx
