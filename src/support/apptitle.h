#pragma once
#include <QString>

namespace kx {
// The application title: the main window's caption and the caption of every message box.
inline QString appTitle() { return QStringLiteral("【Korvex进销存2015标准版】"); }
} // namespace kx
