/*
 * Implements the global helper object: its message boxes go through Services::messages(), its text
 * helpers work on QString, the computer name comes from QSysInfo, and Global() hands out the
 * single TGlobal that owns one TAccessDB.
 */
#include "app/global.h"

#include "app/accessdb.h"
#include "support/apptitle.h"
#include "support/services.h"

#include <QSysInfo>

#include <cmath>

namespace kx {

int TAccessDialog::AskYesNoCancel(const QString& text, const QString& caption, QWidget* about) const
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.about = about;
    r.icon = BoxIcon::Information;
    r.buttons = BoxButtons::YesNoCancel;
    r.defaultButton = BoxAnswer::No;
    // Any answer other than Yes or No, such as Cancel or closing the box, maps to 2.
    switch (Services::messages().show(r)) {
    case BoxAnswer::Yes: return 0;
    case BoxAnswer::No: return 1;
    default: return 2;
    }
}

bool TAccessDialog::AskYesNo(const QString& text, const QString& caption) const
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = BoxIcon::Information;
    r.buttons = BoxButtons::YesNo;
    r.defaultButton = BoxAnswer::No;
    return Services::messages().show(r) == BoxAnswer::Yes;
}

void TAccessDialog::ShowBox(const QString& text, int kind) const
{
    MessageRequest r;
    r.text = text;
    r.caption = appTitle();
    r.icon = kind == 0 ? BoxIcon::Warning : kind == 1 ? BoxIcon::Error : kind == 2 ? BoxIcon::Information : BoxIcon::None;
    r.buttons = BoxButtons::Ok;
    r.defaultButton = BoxAnswer::Ok;
    Services::messages().show(r);
}

QString TAccessString::ReplaceAll(const QString& newText, const QString& oldText, const QString& source) const
{
    if (oldText.isEmpty())
        return source;
    QString s = source;
    qsizetype from = 0;
    // The search resumes after the inserted text. For example, source "aa" with old "a" and new
    // "ab" gives "aba" and then "abab", and it stops there.
    for (qsizetype p; (p = s.indexOf(oldText, from)) >= 0;) {
        s.replace(p, oldText.size(), newText);
        from = p + newText.size();
    }
    return s;
}

int TAccessString::FindText(const QString& subText, const QString& s) const
{
    if (s.isEmpty())
        return -1;
    const qsizetype p = s.indexOf(subText);
    // Converts the 0-based index to 1-based: "lo" in "hello" is at index 3, so this returns 4.
    return p < 0 ? -1 : int(p) + 1;
}

bool TAccessString::IsNumber(const QString& text) const
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The text is parsed after trimming, and any infinite or NaN result the parse yields counts as
    // not a number.
    return ok && std::isfinite(v);
}

QString TAccessSystem::ComputerName() const
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Unkown") : name;
}

TGlobal::TGlobal() : m_accessDB(std::make_unique<TAccessDB>()) {}

TGlobal::~TGlobal() = default;

TGlobal& Global()
{
    // A function-local static is built on the first call and destroyed at program exit.
    static TGlobal global;
    return global;
}

} // namespace kx
