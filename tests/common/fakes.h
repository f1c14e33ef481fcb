#pragma once
// Test doubles of the desktop services: they record what the program showed and answer from a script.
#include "support/services.h"

#include <QList>
#include <QQueue>

#include <functional>
#include <memory>

namespace kx::test {

class FakeMessages : public MessageService {
public:
    QList<MessageRequest> shown;
    QQueue<BoxAnswer> answers;                       // answers to questions, in order
    std::function<BoxAnswer(const MessageRequest&)> onShow;   // overrides answers when set

    BoxAnswer show(const MessageRequest& r) override;
    QStringList texts() const;
    int count(BoxIcon icon) const;
    void clear() { shown.clear(); }
};

// True for a filter the Qt file dialog lists files by: "文本文件 (*.txt *.TXT)" entries joined by ";;".
// The old "文本文件(*.txt)|*.txt" form lists nothing.
bool isQtFileFilter(const QString& filter);

// Every dialog a test drives must offer a filter the real dialog understands.
class FakeFiles : public FileDialogService {
public:
    QString nextOpen, nextSave;    // empty: cancelled
    QStringList asked;
    QString lastSuggested, lastFilter;   // what the last dialog proposed
    QString openFile(const QString& caption, const QString& dir, const QString& filter) override
    {
        record(caption, dir, filter);
        return nextOpen;
    }
    QString saveFile(const QString& caption, const QString& suggested, const QString& filter) override
    {
        record(caption, suggested, filter);
        return nextSave;
    }

private:
    void record(const QString& caption, const QString& suggested, const QString& filter);
};

class FakeShell : public ShellService {
public:
    QStringList opened;
    bool works = true;   // false: the desktop has no program for what is opened
    bool open(const QString& target) override
    {
        opened << target;
        return works;
    }
};

class FakeClock : public Clock {
public:
    QDateTime current = QDateTime(QDate(2026, 12, 12), QTime(9, 0));
    qint64 idle = 0;
    QDateTime now() const override { return current; }
    qint64 idleMs() const override { return idle; }
    void noteInput() override { idle = 0; }
};

// Installs fresh doubles for the duration of a test and restores the desktop services afterwards.
struct ServiceDoubles {
    std::shared_ptr<FakeMessages> messages = std::make_shared<FakeMessages>();
    std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ServiceDoubles();
    ~ServiceDoubles();
};

} // namespace kx::test
