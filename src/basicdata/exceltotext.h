#pragma once
// The Excel-to-text tool: the first sheet of a workbook as comma-separated lines in the system code page
// (see gbk::textFileBytes), the input of the bill-line text import.
#include "app/formroot.h"
#include "support/sheetreader.h"

class QLineEdit;
class QPlainTextEdit;

namespace kx {

// Header line, then one line per row: cells trimmed and joined by ",", no quoting; CR LF after every line.
QString sheetToCsvText(const Sheet& sheet);

class TFormExeclToTxt : public TFormRoot {
    Q_OBJECT
public:
    explicit TFormExeclToTxt(QWidget* parent = nullptr);

    void Button1Click();   // 打开EXECL文件
    void Button2Click();   // 导出为文本格式
    void Button3Click();   // 关闭

private:
    QLineEdit* m_file = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};

} // namespace kx
