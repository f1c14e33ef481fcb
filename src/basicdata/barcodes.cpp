/*
 * Finds a style's label template and hands the goods dataset to a report that either opens the
 * designer or shows a preview.
 */
#include "basicdata/barcodes.h"

#include "data/accountset.h"
#include "data/dataset.h"
#include "printing/datasetsource.h"
#include "printing/report.h"

#include <QDir>
#include <QFileInfo>

namespace kx {

QString GoodsLabelTemplate(int style)
{
    const QDir root(QFileInfo(defaultCreationScriptPath()).dir().filePath(QStringLiteral("..")));
    // Any style other than 1 picks BARCODE02.
    return QDir::cleanPath(
        root.filePath(QStringLiteral("KxErp3000/Report/") + (style == 1 ? QStringLiteral("BARCODE01.apt") : QStringLiteral("BARCODE02.apt"))));
}

void PrintGoodsLabels(DataSet& goods, int style, bool design, QWidget* parent)
{
    const QString path = GoodsLabelTemplate(style);
    printing::Report report;
    // The dataset is registered before either load, so design and preview both see the goods under
    // this name.
    report.addDataSet(QStringLiteral("入库类别资料"), printing::reportSource(&goods));
    if (design) {
        report.loadForDesign(path);
        report.design(parent);
        return;
    }
    report.loadFromFile(path);
    report.preview(parent);
}

} // namespace kx
