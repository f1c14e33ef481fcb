#pragma once
// Bar-code labels of the goods list: the goods' bar code (or its code when it has none) as Code 128 bars.
#include <QImage>
#include <QString>

class QWidget;

namespace kx {

class DataSet;

// The bars of a text as Code 128, one module `module` pixels wide, `height` pixels high, with the quiet
// zones; a null image for text Code 128 cannot carry.
QImage RenderCode128(const QString& text, int module = 2, int height = 60);

// Prints (style 1 or 2, preview first) or designs the label template of the goods in the list.
void PrintGoodsLabels(DataSet& goods, int style, bool design, QWidget* parent);

} // namespace kx
