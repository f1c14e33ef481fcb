#include "documents/billbinder.h"

#include "data/dataset.h"
#include "support/guard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace kx::documents {

namespace {

const QDate kNoDate(1900, 1, 1);

QString fieldOf(const QWidget* w) { return w->property("dataField").toString(); }

bool inherentlyReadOnly(const QWidget* w) { return w->property("boundReadOnly").toBool(); }

// A figure half typed ("12.", "12.50", "") still says the value its field now holds: the text stays as
// typed instead of being rewritten under the cursor, which would drop the decimal point being typed.
bool saysValueOf(const QString& typed, const Field& f)
{
    const QVariant held = f.value();
    bool heldOk = false;
    const double h = held.toDouble(&heldOk);
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return held.isNull() || (heldOk && h == 0);
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && heldOk && d == h;
}

// Keeps a date editor wide enough for a whole date beside its drop-down button. Qt sizes an editor with a
// calendar pop-up as a spin box but draws it as a combo box, whose button takes a few pixels more: where
// nothing widened the editor's column, the last figure of "2026-12-13" went under the button.
void holdWholeDate(QDateEdit* d)
{
    if (!d->calendarPopup())
        return;
    d->ensurePolished();
    const QFontMetrics fm(d->font());
    // Figures of a date, the widest of them where a font's figures differ.
    const QString widest = QDate(2088, 12, 28).toString(d->displayFormat());
    // The text box inside keeps two pixels each side, and room for the cursor and a little air.
    const int text = fm.horizontalAdvance(widest) + 2 * 2 + 4;
    QStyleOptionComboBox opt;
    opt.initFrom(d);
    opt.editable = true;
    opt.rect = QRect(QPoint(0, 0), d->sizeHint());
    const int around = opt.rect.width()
                       - d->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, d).width();
    d->setMinimumWidth(std::max(d->sizeHint().width(), text + around));
}

} // namespace

BillBinder::BillBinder(DataSet* master, const QList<QWidget*>& panels) : m_master(master)
{
    for (QWidget* panel : panels)
        addPanel(panel);
}

void BillBinder::addPanel(QWidget* panel)
{
    {
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (fieldOf(w).isEmpty())
                continue;
            m_editors << w;
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                e->setProperty("boundReadOnly", e->isReadOnly());
                QObject::connect(e, &QLineEdit::textEdited, e, [this, e](const QString& t) { write(e, t); });
            } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
                d->setProperty("boundReadOnly", d->isReadOnly());
                d->setMinimumDate(kNoDate);
                d->setSpecialValueText(QStringLiteral(" "));
                holdWholeDate(d);
                QObject::connect(d, &QDateEdit::dateChanged, d, [this, d](const QDate& day) {
                    write(d, day == kNoDate ? QVariant() : QVariant(day));
                });
            } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
                QObject::connect(b, &QCheckBox::toggled, b, [this, b](bool on) { write(b, on ? 1 : 0); });
            } else if (auto* c = qobject_cast<QComboBox*>(w)) {
                QObject::connect(c, &QComboBox::activated, c, [this, c](int i) { write(c, c->itemData(i)); });
            }
        }
    }
}

void BillBinder::write(QWidget* w, const QVariant& v)
{
    if (m_reading || !m_editing || !m_master || !m_master->isEditing() || inherentlyReadOnly(w))
        return;
    Field* f = m_master->findField(fieldOf(w));
    if (!f || f->kind() != FieldKind::Data)
        return;
    QWidget* const was = m_typing;
    m_typing = w;
    guarded([f, v] { f->setValue(v); });
    m_typing = was;
}

void BillBinder::read()
{
    m_reading = true;
    const bool rows = m_master && m_master->isActive() && !m_master->isEmpty();
    for (const QPointer<QWidget>& w : m_editors) {
        if (!w)
            continue;
        Field* f = rows ? m_master->findField(fieldOf(w)) : nullptr;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e == m_typing && f && saysValueOf(e->text(), *f))
                continue;
            const QString t = f ? f->asString() : QString();
            if (e->text() != t)
                e->setText(t);
        } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
            const QDate day = f ? f->asDate() : QDate();
            d->setDate(day.isValid() ? day : kNoDate);
        } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
            b->setChecked(f && f->asInteger() == 1);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            const QString key = f ? f->asString().trimmed() : QString();
            int at = -1;
            for (int i = 0; i < c->count() && at < 0; ++i)
                if (c->itemData(i).toString().trimmed() == key)
                    at = i;
            c->setCurrentIndex(key.isEmpty() ? -1 : at);
        } else if (f) {
            w->setProperty("text", f->asString());
        }
    }
    m_reading = false;
}

void BillBinder::setEditing(bool editing)
{
    m_editing = editing;
    for (const QPointer<QWidget>& w : m_editors) {
        if (!w || inherentlyReadOnly(w))
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QDateEdit*>(w) || qobject_cast<QCheckBox*>(w)
            || qobject_cast<QComboBox*>(w))
            w->setEnabled(editing);
    }
}

void BillBinder::setItems(QComboBox* box, const QList<QPair<QString, QVariant>>& items)
{
    box->clear();
    for (const auto& [text, key] : items)
        box->addItem(text, key);
    box->setCurrentIndex(-1);
}

void BillBinder::addButton(QLineEdit* edit, std::function<void()> onClick)
{
    // One icon for every picker button of every bill window: the style reads it from its image file.
    static const QIcon* icon = new QIcon(edit->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    auto* a = edit->addAction(*icon, QLineEdit::TrailingPosition);
    a->setObjectName(edit->objectName() + QStringLiteral("Button"));
    a->setText(QStringLiteral("..."));
    QObject::connect(a, &QAction::triggered, edit, [onClick] { guarded(onClick); });
}

} // namespace kx::documents
