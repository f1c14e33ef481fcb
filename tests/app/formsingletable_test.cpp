// The single-table window over EMPTYPE: a small descendant supplies the dataset, as the code-table
// windows do.
#include "appfixture.h"

#include "app/formsingletable.h"
#include "app/frmmain.h"
#include "app/routines.h"
#include "support/gbk.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

namespace kx::test {
namespace {

class EmpTypeForm : public TFormSingleTable {
public:
    EmpTypeForm(Connection& c, const QString& sql)
    {
        setWindowTitle("员工类型");
        table = new DataSet(&c, this);
        table->setSql(sql);
        table->setUpdateTable("EMPTYPE");
        table->setKeyFields("EMPTYPEID");
        table->setOnNewRecord([this](DataSet& d) { d.setValue("EMPTYPEID", QString("T%1").arg(++seq)); });
        table->setBeforePost([this](DataSet&) { ++posts; });
        setSingleDataSet(table);
    }
    DataSet* table;
    int seq = 0;
    int posts = 0;
};

class SingleTableTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        main = std::make_unique<TFrmMain>();
        SetErrorLogPath(logDir.filePath("errorlog.txt"));
    }
    void TearDown() override
    {
        form.reset();
        main.reset();
        SetErrorLogPath({});
        AppFixture::TearDown();
    }
    EmpTypeForm& open(const QString& sql = "select * from EMPTYPE order by CODE")
    {
        form.reset(new EmpTypeForm(db(), sql));
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        return *form;
    }
    bool enabled(const char* name) { return form->findChild<QWidget*>(name)->isEnabled(); }
    QAction* action(const char* name) { return form->findChild<QAction*>(name); }
    int rows() { return db().scalar("select count(*) from EMPTYPE").toInt(); }
    FakeMessages& boxes() { return *services.messages; }

    std::unique_ptr<TFrmMain> main;
    std::unique_ptr<EmpTypeForm> form;
    QTemporaryDir logDir;
};

TEST_P(SingleTableTest, ButtonsAndEditorsFollowTheRecordState)
{
    EmpTypeForm& f = open();
    EXPECT_EQ(action("ActionNew")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(action("ActionPost")->text(), "保存");
    EXPECT_TRUE(enabled("ToolButtonNEW"));
    EXPECT_TRUE(enabled("ToolButtonClose"));
    EXPECT_FALSE(enabled("ToolButtonPOST"));
    EXPECT_FALSE(enabled("wwDBEdit1"));
    EXPECT_EQ(f.findChild<QWidget*>("ShapeState")->property("brushColor").value<QColor>(), QColor(Qt::blue));

    action("ActionNew")->trigger();
    ASSERT_EQ(f.table->state(), DataSet::State::Insert);
    EXPECT_FALSE(enabled("ToolButtonNEW"));
    EXPECT_FALSE(enabled("ToolButtonRefresh"));
    EXPECT_TRUE(enabled("ToolButtonPOST"));
    EXPECT_TRUE(enabled("wwDBEdit1"));
    EXPECT_FALSE(enabled("cxDBTreeList"));
    EXPECT_EQ(f.findChild<QWidget*>("ShapeState")->property("brushColor").value<QColor>(), QColor(Qt::red));

    // New while a record is being typed does nothing.
    f.ActionNewExecute();
    action("ActionNew")->trigger();
    EXPECT_EQ(f.table->recordCount(), 1);

    auto* code = f.findChild<QLineEdit*>("wwDBEdit1");
    code->setText("01");
    Q_EMIT code->textEdited("01");
    action("ActionPost")->trigger();
    EXPECT_EQ(f.table->state(), DataSet::State::Browse);
    EXPECT_EQ(db().scalar("select CODE from EMPTYPE where EMPTYPEID = 'T1'").toString(), "01");
    EXPECT_TRUE(enabled("ToolButtonNEW"));
    EXPECT_TRUE(enabled("cxDBTreeList"));

    action("ActionEdit")->trigger();
    EXPECT_EQ(f.table->state(), DataSet::State::Edit);
    action("ActionCancel")->trigger();
    EXPECT_EQ(f.table->state(), DataSet::State::Browse);
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_P(SingleTableTest, DeleteAsksOnlyWhenThereIsARecord)
{
    EmpTypeForm& f = open();
    f.ActionDeleteExecute();
    EXPECT_TRUE(boxes().shown.isEmpty());

    db().exec("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('E1', '01', '正式工')");
    f.ActionRefreshExecute();
    ASSERT_EQ(f.table->recordCount(), 1);
    boxes().answers.enqueue(BoxAnswer::No);
    EXPECT_THROW(f.ActionDeleteExecute(), SilentAbort);
    EXPECT_EQ(boxes().texts(), QStringList{"如果删除, 记录不能恢复,  是否继续?"});
    EXPECT_EQ(rows(), 1);
    boxes().answers.enqueue(BoxAnswer::Yes);
    f.ActionDeleteExecute();
    EXPECT_EQ(rows(), 0);
}

TEST_P(SingleTableTest, ListClickPostsTheClickedRecordOnce)
{
    db().exec("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('E1', '01', '正式工'), ('E2', '02', '临时工')");
    EmpTypeForm& f = open();
    auto* list = f.findChild<QTreeView*>("cxDBTreeList");
    const QModelIndex second = list->model()->index(1, 0);
    Q_EMIT list->clicked(second);
    EXPECT_EQ(f.posts, 1);
    EXPECT_EQ(f.table->value("EMPTYPEID").toString(), "E2");
    EXPECT_EQ(f.findChild<QLineEdit*>("wwDBEdit1")->text(), "02");
    EXPECT_EQ(f.table->state(), DataSet::State::Browse);
}

TEST_P(SingleTableTest, OpeningFailuresAreReportedAndLogged)
{
    open("select * from NO_SUCH_TABLE");
    EXPECT_EQ(boxes().texts(), QStringList{"打开表出错！"});
    EXPECT_EQ(boxes().shown[0].icon, BoxIcon::Error);
    QFile log(ErrorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(gbk::decode(log.readAll()).contains("打开员工类型出错!"));

    boxes().clear();
    form->ActionNewExecute();
    EXPECT_EQ(boxes().texts(), QStringList{"单据数据资料表还没打开,不能新增单据记录！"});

    boxes().clear();
    form->setSingleDataSet(nullptr);
    form->hide();
    form->show();
    EXPECT_EQ(boxes().texts(), QStringList{"程序内部错误！数据源为空！"});
}

INSTANTIATE_ENGINES(SingleTableTest);

} // namespace
} // namespace kx::test
