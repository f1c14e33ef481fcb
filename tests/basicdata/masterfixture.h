#pragma once
// Master-data windows opened by name on the account-set fixture, with the message and file doubles.
#include "basicdata/filterdialog.h"
#include "basicdata/install.h"
#include "basicdata/masterform.h"

#include "app/dboperation.h"
#include "app/formregistry.h"
#include "common/windowset.h"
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

class MasterWindowTest : public WindowSetTest {
protected:
    void SetUp() override
    {
        WindowSetTest::SetUp();
        savedRunner = TDBOperation::dialogRunner();
    }
    void TearDown() override
    {
        TDBOperation::dialogRunner() = savedRunner;
        WindowSetTest::TearDown();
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
    // A code tree (GOODSTYPE, AREA) of two top nodes, 0001 `top` and 0003 `other`, the first holding 0002
    // `child`, with the closure rows the server procedure writes for each.
    void seedTree(const char* table, const char* procedure, const char* top, const char* child, const char* other)
    {
        const QString insert = QStringLiteral("INSERT INTO %1 (LCODE, NAME, PREVNO, LONGNAME) VALUES (?, ?, ?, ?)").arg(QLatin1String(table));
        const QString t = QString::fromUtf8(top), c = QString::fromUtf8(child), o = QString::fromUtf8(other);
        db().exec(insert, {QStringLiteral("0001"), t, QStringLiteral("0000"), t});
        db().exec(insert, {QStringLiteral("0002"), c, QStringLiteral("0001"), t + QStringLiteral(" →") + c});
        db().exec(insert, {QStringLiteral("0003"), o, QStringLiteral("0000"), o});
        for (const char* code : {"0001", "0002", "0003"})
            db().call(QString::fromLatin1(procedure), {QString::fromLatin1(code)});
    }
    // The codes of every row of a master window's list, in its order.
    static QStringList listCodes(TFormClientGongGoods* w)
    {
        QStringList codes;
        DataSet* l = w->listDataSet();
        l->fetchAll();
        for (int r = 0; r < l->recordCount(); ++r)
            codes << l->valueAt(r, l->findField("CODE")).toString();
        return codes;
    }
    // The next filter dialog types `text` into the entry of its item `item` and answers OK.
    static void filterNext(int item, const QString& text)
    {
        TDBOperation::dialogRunner() = [item, text](QDialog& d) {
            auto& f = dynamic_cast<FilterDialog&>(d);
            f.showItem(item);
            qobject_cast<QLineEdit*>(f.entry(item))->setText(text);
            f.leavePage();
            return int(QDialog::Accepted);
        };
    }
    QStringList warnings() const
    {
        QStringList t;
        for (const MessageRequest& m : services.messages->shown)
            t << m.text;
        return t;
    }
    std::function<int(QDialog&)> savedRunner;
};

} // namespace kx::test
