#include "fakes.h"

namespace kx::test {

BoxAnswer FakeMessages::show(const MessageRequest& r)
{
    shown << r;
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
