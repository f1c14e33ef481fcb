#pragma once
// Writes small BIFF8 workbooks for the tests: one worksheet of text and number cells in a compound file.
#include <QString>
#include <QVariant>

#include <QList>

namespace kx::test {

// rows[0] is the header row; a QString cell becomes a text cell, a number a number cell, an invalid
// QVariant an empty cell. sheetName names the single worksheet.
void writeXls(const QString& path, const QList<QVariantList>& rows, const QString& sheetName = QStringLiteral("Sheet1"));

// The same rows as a bare worksheet stream without the compound-file wrapper, text in GBK (code page 936),
// as the program's Excel export wrote its files before it wrote workbooks.
void writeBareXls(const QString& path, const QList<QVariantList>& rows);

} // namespace kx::test
