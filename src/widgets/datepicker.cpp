#include "widgets/datepicker.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kx {

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    init();
}

DatePicker::DatePicker(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    init();
}

void DatePicker::init()
{
    // A click places the cursor in the text field inside: the next digit starts the part clicked.
    lineEdit()->installEventFilter(this);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonPress) {
        m_typing = NoSection;
        m_movedOn = false;
    }
    return QDateEdit::eventFilter(watched, e);
}

void DatePicker::focusInEvent(QFocusEvent* e)
{
    QDateEdit::focusInEvent(e);
    m_typing = NoSection;
    m_movedOn = false;
}

bool DatePicker::selectNextSection()
{
    const int next = currentSectionIndex() + 1;
    if (next >= sectionCount())
        return false;
    setCurrentSectionIndex(next);
    setSelectedSection(currentSection());
    return true;
}

void DatePicker::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (isReadOnly() || !typed) {
        QDateEdit::keyPressEvent(e);
        // Backspace and Delete edit the part by hand, and the digits after them go on from there;
        // a cursor key, Home, End or the arrows of the box start afresh.
        const bool erasing = e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete;
        m_typing = erasing && !lineEdit()->hasSelectedText() ? currentSection() : NoSection;
        m_movedOn = false;
        return;
    }
    if (text.at(0).isDigit()) {
        if (!lineEdit()->hasSelectedText() && currentSection() != m_typing)
            setSelectedSection(currentSection());
        const bool replacing = lineEdit()->hasSelectedText();
        const Section at = currentSection();
        const QString before = lineEdit()->text();
        QDateEdit::keyPressEvent(e);
        bool movedOn = false;
        if (!replacing && lineEdit()->text() == before) {
            // The part is full (or takes no such digit): the digit starts the next one.
            if (selectNextSection())
                QDateEdit::keyPressEvent(e);
        } else {
            movedOn = currentSection() != at;
        }
        m_typing = lineEdit()->hasSelectedText() ? NoSection : currentSection();
        m_movedOn = movedOn;
        return;
    }
    // A separator ends the part typed; right after the box moved on by itself it has nothing to end.
    if (m_movedOn) {
        m_movedOn = false;
        e->accept();
        return;
    }
    if (selectNextSection()) {
        m_typing = NoSection;
        e->accept();
        return;
    }
    QDateEdit::keyPressEvent(e);
}

} // namespace kx
