#include "basicdata/codetables.h"
#include "basicdata/install.h"

#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "common/accountset.h"
#include "common/fakes.h"
#include "data/dataset.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kx;

namespace {

class CodeTables : public test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        dm = std::make_unique<TDmData>();
        dm->useConnection(scratch().connect());
        main = std::make_unique<TFrmMain>();
    }
    void TearDown() override
    {
        main.reset();
        dm.reset();
        AccountSetTest::TearDown();
    }
    TFormCodeTable* open(const QString& name)
    {
        FormRegistry& reg = FormRegistry::instance();
        if (!reg.has(name)) {
            basicdata::install();
            reg.registerAll();
        }
        auto* w = qobject_cast<TFormCodeTable*>(reg.create(name));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    void click(QWidget* w, const char* name)
    {
        auto* b = w->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
    }
    test::ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
};

} // namespace

TEST_P(CodeTables, NewRowTakesItsKeyAsCodeAndSavesAtOnce)
{
    const struct {
        const char* form;
        const char* table;
        const char* key;
        const char* nameColumn;
        int keyLength;
    } cases[] = {{"formSTORE", "STORE", "STOREID", "STORENAME", 2},
                 {"TFormBUMEN", "BUMEN", "BUMENID", "BUMENNAME", 4},
                 {"TFormEMPTYPE", "EMPTYPE", "EMPTYPEID", "NAME", 2}};
    for (const auto& c : cases) {
        std::unique_ptr<TFormCodeTable> w(open(QString::fromLatin1(c.form)));
        ASSERT_TRUE(w) << c.form;
        click(w.get(), "ToolButtonNEW");
        ASSERT_TRUE(w->dataSet()->isEditing()) << c.form;
        const QString key = w->dataSet()->value(QString::fromLatin1(c.key)).toString();
        EXPECT_EQ(key.size(), c.keyLength) << c.form;
        EXPECT_EQ(w->dataSet()->value("CODE").toString(), key);
        EXPECT_FALSE(w->findChild<QToolButton*>("ToolButtonClose")->isEnabled());
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("新名称"));
        QApplication::sendEvent(w->findChild<QLineEdit*>("wwDBEdit8"), &typed);
        click(w.get(), "ToolButtonPOST");
        const RowSet r = db().query(QStringLiteral("SELECT CODE, %1 FROM %2 WHERE %3 = ?")
                                        .arg(QString::fromLatin1(c.nameColumn), QString::fromLatin1(c.table),
                                             QString::fromLatin1(c.key)),
                                    {key});
        ASSERT_EQ(r.size(), 1) << c.form;
        EXPECT_EQ(r.value(0, 0).toString(), key);
        EXPECT_EQ(r.value(0, 1).toString(), QStringLiteral("新名称"));
        EXPECT_TRUE(w->findChild<QToolButton*>("ToolButtonClose")->isEnabled());
    }
}

TEST_P(CodeTables, ExportWritesSylkAndPayTypesHaveNoExport)
{
    db().exec("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('01', '01', '个')");
    std::unique_ptr<TFormCodeTable> w(open("TFormUNIT"));
    QTemporaryDir dir;
    services.files->nextSave = dir.filePath("units.xls");
    EXPECT_TRUE(w->ToolButtonDataToClick());
    QFile f(dir.filePath("units.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("ID;"));

    std::unique_ptr<TFormCodeTable> pay(open("TFormPAYTYPE"));
    EXPECT_TRUE(pay->findChild<QToolButton*>("ToolButtonDataTo")->isHidden());
    EXPECT_FALSE(pay->ToolButtonDataToClick());
    EXPECT_EQ(pay->objectName(), QStringLiteral("FormPAYTYPE"));
}

TEST_P(CodeTables, WindowsOpenByNameIgnoringCase)
{
    for (const char* name : {"formEMPTYPE", "FormUNIT", "TFormPAYTYPE"}) {
        std::unique_ptr<TFormCodeTable> w(open(QString::fromLatin1(name)));
        ASSERT_TRUE(w) << name;
        EXPECT_TRUE(w->dataSet()->isActive()) << name;
    }
    std::unique_ptr<QWidget> wizard(FormRegistry::instance().create(QStringLiteral("formDatainto")));
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("数据的导入"));
    std::unique_ptr<QWidget> tool(FormRegistry::instance().create(QStringLiteral("FormExeclToTxt")));
    EXPECT_EQ(tool->objectName(), QStringLiteral("FormExeclToTxt"));
}

INSTANTIATE_ENGINES(CodeTables);
