#include "common/typing.h"

#include <QLineEdit>
#include <QTest>

namespace kx::test {

void clickIntoText(QWidget* box, int characters)
{
    auto* edit = qobject_cast<QLineEdit*>(box);
    if (!edit)
        edit = box->findChild<QLineEdit*>();
    // The text starts after the editor's frame and margin; a pixel into the next character puts the
    // cursor before it.
    const int x = edit->fontMetrics().horizontalAdvance(edit->text().left(characters)) + 2 + 1;
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(x, edit->height() / 2));
}

void typeKeys(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(w, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

} // namespace kx::test
