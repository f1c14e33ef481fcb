#pragma once
// Code 128 bars through libzint: a field item of a template whose display format is "code128" prints
// the field's value as bars instead of text.
#include <QImage>
#include <QString>

namespace kx::printing {

inline const QString kCode128Format = QStringLiteral("code128");

// The bars of a text, one module `module` pixels wide and `height` pixels high, with quiet zones of ten
// modules on both sides (white background); a null image for an empty text or one Code 128 cannot carry.
QImage code128Image(const QString& text, int module = 2, int height = 60);

} // namespace kx::printing
