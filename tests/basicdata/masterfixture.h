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

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kx::test {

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
