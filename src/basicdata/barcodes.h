#pragma once
// Bar-code labels of the goods list (templates BARCODE01 and BARCODE02): each goods' barcode (条形码) as
// Code 128 bars, which the bills' barcode box reads back to the goods.
#include <QString>

class QWidget;

namespace kx {

class DataSet;

// The shipped label template of a style.
QString GoodsLabelTemplate(int style);
// Prints (style 1 or 2, preview first) or designs the label template over the goods in the list.
void PrintGoodsLabels(DataSet& goods, int style, bool design, QWidget* parent);

} // namespace kx
