#pragma once
// The grid pack's own questions and messages, in the program's words. Every grid, tree list and record
// navigator that asks or tells the same thing uses these texts.
#include <QString>

namespace kx::gridtexts {

// Deleting the current row (Ctrl+Delete in a grid, a navigator's delete).
inline QString deleteRecord() { return QStringLiteral("删除记录吗?"); }
// Throwing away what was typed into the current row (a navigator's cancel).
inline QString discardChanges() { return QStringLiteral("放弃改变这条记录吗?"); }
// Typing into a list finds no row that starts with what was typed.
inline QString noMatch() { return QStringLiteral("没有找到相匹配的值"); }

} // namespace kx::gridtexts
