/*
 * Implements the recording fakes: each service call is logged into public fields that tests
 * inspect, and answers come from fields the test sets beforehand. ServiceDoubles installs its four
 * doubles on construction and passes null to each setter on destruction, so its lifetime must
 * cover the test.
 */
#include "fakes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace kx::test {

bool isQtFileFilter(const QString& filter)
{
    // Each entry is a description free of '|' and parentheses, followed by parentheses holding
    // space-separated "*..." patterns: "文本文件 (*.txt *.TXT)" matches, while "文本文件(*.txt)|*.txt"
    // fails on the '|'.
    static const QRegularExpression entry(QStringLiteral("^[^|()]*\\((\\*[^ |()]*)( \\*[^ |()]*)*\\)$"));
    if (filter.isEmpty())
        return true;
    for (const QString& e : filter.split(QStringLiteral(";;")))
        if (!entry.match(e).hasMatch())
            return false;
    return true;
}

void FakeFiles::record(const QString& caption, const QString& suggested, const QString& filter)
{
    asked << caption;
    lastSuggested = suggested;
    lastFilter = filter;
    // EXPECT rather than ASSERT, so a bad filter fails the test while the dialog still returns its
    // scripted answer.
    EXPECT_TRUE(isQtFileFilter(filter)) << "file dialog \"" << caption.toStdString() << "\" offers the filter \""
                                        << filter.toStdString() << "\", which lists no file";
}

BoxAnswer FakeMessages::show(const MessageRequest& r)
{
    shown << r;
    // onShow comes first. Boxes with only an OK button then answer Ok without using the queue,
    // after that come the queued answers, and last the request's default button.
    if (onShow)
        return onShow(r);
    if (r.buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    if (!answers.isEmpty())
        return answers.dequeue();
    return r.defaultButton;
}

QStringList FakeMessages::texts() const
{
    QStringList out;
    for (const auto& r : shown)
        out << r.text;
    return out;
}

int FakeMessages::count(BoxIcon icon) const
{
    int n = 0;
    for (const auto& r : shown)
        n += r.icon == icon;
    return n;
}

ServiceDoubles::ServiceDoubles()
{
    Services::setMessages(messages);
    Services::setFiles(files);
    Services::setShell(shell);
    Services::setClock(clock);
}

ServiceDoubles::~ServiceDoubles()
{
    Services::setMessages(nullptr);
    Services::setFiles(nullptr);
    Services::setShell(nullptr);
    Services::setClock(nullptr);
}

} // namespace kx::test
