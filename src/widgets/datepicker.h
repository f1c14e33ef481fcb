#pragma once
// The date box of every window (login date, bill dates, report and search ranges). Typing works as in
// the date fields people know: a digit typed where the cursor stands replaces that part of the date (a
// click into the day and "15" gives the 15th; Qt's own box took nothing until the part had been cleared
// with Backspace), the following digits go on filling it, a digit the part cannot take any more starts
// the next part, and a separator ("-", "/", ".", or the 年 and 月 of a long date) moves on to the next
// part, so "2023-1-2" and "20230102" typed from the year both give 2 January 2023. A separator typed
// right after the box has moved on by itself is skipped.
#include <QDateEdit>

namespace kx {

class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
    explicit DatePicker(const QDate& date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void init();
    // Moves to the part after the current one with that part selected; false on the last part.
    bool selectNextSection();

    Section m_typing = NoSection;   // the part the last digit went into, while the operator goes on typing
    bool m_movedOn = false;         // the last digit started the next part
};

} // namespace kx
