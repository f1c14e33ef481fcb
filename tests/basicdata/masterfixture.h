#pragma once
// Master-data windows opened by name on the account-set fixture, with the message and file doubles.
#include "basicdata/install.h"
#include "basicdata/masterform.h"

#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "common/accountset.h"
#include "common/fakes.h"
#include "data/dataset.h"

#include "widgets/listviews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx::test {

// Collects Qt's warnings about cell editors a view does not know (an editor committed or closed twice)
// while in scope.
struct EditorWarnings {
    static QStringList& seen()
    {
        static QStringList s;
        return s;
    }
    QtMessageHandler old;
    EditorWarnings()
    {
        seen().clear();
        old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (m.contains(QLatin1String("does not belong to this view")))
                seen() << m;
        });
    }
    ~EditorWarnings() { qInstallMessageHandler(old); }
};

class MasterWindowTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        dm = std::make_unique<TDmData>();
        dm->useConnection(scratch().connect());
        main = std::make_unique<TFrmMain>();
        savedRunner = TDBOperation::dialogRunner();
    }
    void TearDown() override
    {
        TDBOperation::dialogRunner() = savedRunner;
        main.reset();
        dm.reset();
        AccountSetTest::TearDown();
    }
    template <class W = QWidget>
    std::unique_ptr<W> open(const QString& name)
    {
        FormRegistry& reg = FormRegistry::instance();
        if (!reg.has(name)) {
            basicdata::install();
            reg.registerAll();
        }
        QWidget* w = reg.create(name);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return std::unique_ptr<W>(qobject_cast<W*>(w));
    }
    static void click(QWidget* w, const char* name)
    {
        auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
    }
    // Types into a line edit as the operator does.
    static void type(QWidget* w, const char* name, const QString& text)
    {
        auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(e) << name;
        e->selectAll();
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(e, &del);
        if (!text.isEmpty()) {
            QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QApplication::sendEvent(e, &typed);
        }
    }
    // Chooses the combo entry whose key is `key`, as the operator picks it.
    static void choose(QWidget* w, const char* name, const QVariant& key)
    {
        auto* c = w->findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_TRUE(c) << name;
        const int at = c->findData(key);
        ASSERT_GE(at, 0) << name << " " << key.toString().toStdString();
        c->setCurrentIndex(at);
        Q_EMIT c->activated(at);
    }
    // An editor as the window draws it: its component name, the field it is bound to, its caption.
    struct Control {
        const char* editor;
        const char* field;
        const char* caption;
    };
    static void expectControls(QWidget* w, std::initializer_list<Control> controls)
    {
        for (const Control& c : controls) {
            SCOPED_TRACE(c.editor);
            auto* e = w->findChild<QWidget*>(QString::fromLatin1(c.editor));
            ASSERT_TRUE(e);
            QVariant field = e->property("masterField");
            if (!field.isValid())
                field = e->property("dataField");
            EXPECT_EQ(field.toString().toUpper(), QString::fromLatin1(c.field).toUpper());
            auto* label = w->findChild<QLabel*>(QStringLiteral("Label") + QString::fromLatin1(c.editor));
            auto* box = qobject_cast<QAbstractButton*>(e);
            ASSERT_TRUE(label || box);
            EXPECT_EQ(label ? label->text() : box->text(), QString::fromUtf8(c.caption));
        }
    }
    // The captions of a window's tabs (PageControl1), in order.
    static QStringList tabTexts(QWidget* w)
    {
        QStringList out;
        if (auto* pages = w->findChild<QTabWidget*>(QStringLiteral("PageControl1")))
            for (int i = 0; i < pages->count(); ++i)
                out << pages->tabText(i);
        return out;
    }
    // The shown columns of a list or grid, in order: field TAB title [TAB group].
    static QStringList shownColumns(const ListColumns& cols)
    {
        QStringList out;
        for (const ListColumn& c : cols.list())
            if (c.visible)
                out << c.field.toUpper() + QLatin1Char('\t') + c.caption + (c.group.isEmpty() ? QString() : QLatin1Char('\t') + c.group);
        return out;
    }
    // Types into a grid's cell as the operator does: the cell made current, the keys, then Return.
    static void typeIntoCell(QAbstractItemView* grid, const QModelIndex& cell, const QString& text)
    {
        ASSERT_TRUE(cell.isValid());
        grid->window()->activateWindow();
        QApplication::setActiveWindow(grid->window());
        grid->setFocus();
        grid->setCurrentIndex(cell);
        for (const QChar ch : text) {
            QWidget* target = QApplication::focusWidget();
            QWidget* to = target && grid->isAncestorOf(target) ? target : grid;
            if (ch.unicode() < 128) {
                QTest::keyClicks(to, QString(ch));
            } else {
                QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(to, &typed);
            }
        }
        QWidget* editor = QApplication::focusWidget();
        QTest::keyClick(editor && grid->isAncestorOf(editor) ? editor : grid, Qt::Key_Return);
        // The grid takes the typed value when the event loop next runs.
        QCoreApplication::processEvents();
    }
    QStringList warnings() const
    {
        QStringList t;
        for (const MessageRequest& m : services.messages->shown)
            t << m.text;
        return t;
    }
    ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
    std::function<int(QDialog&)> savedRunner;
};

} // namespace kx::test
