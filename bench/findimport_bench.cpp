// The find-bill search and the bill-line text import against plain baselines in the same run, on each engine:
//  - a search over 1,000,000 purchase receipts (posted, dated in one year: about 70,000 found) from the
//    bill window's "查找" (the window already shown) until the window shows and paints the first page, vs the
//    plainest code doing the same whole job on the same data (bound: 1.5 times): a plain window of item
//    tables and line edits at the bill window's size, with the window's list and line columns and its header
//    fields, already shown; timed, the same statement with the same bound values and the same first-packet
//    limit read into the list table (the vendor's name from the vendors' names held by the program), the
//    first bill's header fields put in the line edits, its lines read by the window's line statement into
//    the lines table, then the events processed and the window painted as the bill window's are;
//  - importing a 10,000-line text file through the wizard and the controller into a new bill vs inserting
//    the plainest code doing the same work: the file read, the goods found in one query and the same 10,000
//    lines put into a dataset of the bill's lines with no window behind it (bound: 3 times).
// Usage: bench_findimport_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/global.h"
#include "app/systeminfo.h"
#include "data/accountset.h"
#include "data/dataset.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "documents/findbill.h"
#include "documents/goodsbills.h"
#include "documents/install.h"
#include "documents/textimport.h"
#include "app/formregistry.h"
#include "server/server.h"
#include "support/services.h"
#include "widgets/listcolumns.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;
using documents::TFormDoubleTableROOT;
using documents::TFormStoreDouble;

namespace {

using bench::ms;
using bench::median;

const int kBills = qEnvironmentVariableIntValue("KX_BENCH_BILLS") > 0 ? qEnvironmentVariableIntValue("KX_BENCH_BILLS") : 1000000;
constexpr int kGoods = 100;
constexpr int kImportLines = 10000;

class Quiet : public MessageService {
public:
    BoxAnswer show(const MessageRequest& r) override
    {
        if (r.icon == BoxIcon::Error || r.icon == BoxIcon::Warning)
            std::printf("   message: %s\n", qPrintable(r.text));
        return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Yes;
    }
};

class OneFile : public FileDialogService {
public:
    QString path;
    QString openFile(const QString&, const QString&, const QString&) override { return path; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
};

QString goods(int i) { return QStringLiteral("G%1").arg(i % kGoods, 4, 10, QLatin1Char('0')); }

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    Transaction tx(c);
    c.exec(QStringLiteral("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('01', '01', '总仓')"));
    for (int v = 0; v < 100; ++v)
        c.exec(QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME) VALUES (?, ?, ?)"),
               {QStringLiteral("V%1").arg(v), QStringLiteral("V%1").arg(v), QStringLiteral("供应商%1").arg(v)});
    for (int g = 0; g < kGoods; ++g) {
        c.exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, STOREID, INF_COSTINGTYPEID) VALUES (?, ?, ?, '个', '01', 1)"),
               {goods(g), goods(g), QStringLiteral("货品%1").arg(g)});
        c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE, PPRICE) VALUES (?, ?, 1, '个', 1, 2.5)"),
               {goods(g), goods(g) + QLatin1Char('U')});
    }
    c.exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, NEGCLOSEOFF = 1, CG_TAXRATE = 17 WHERE GUID = '0001'"));
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '202612' WHERE OPTIONNAME = 'YYYYMM'"));
    tx.commit();
}

// A million bill masters over seven years of periods, half of them posted, written in bulk as a data load
// would: written while the first period is open, then the account set moves on to the last.
void loadBills(Connection& c)
{
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '202001' WHERE OPTIONNAME = 'YYYYMM'"));
    struct Reopen {
        Connection& c;
        ~Reopen() { c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '202612' WHERE OPTIONNAME = 'YYYYMM'")); }
    } reopen{c};
    if (c.engine() == Engine::Postgres) {
        c.exec(QStringLiteral(
            "INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID, FLAGPOST, SUMAMT, BILLTYPE) "
            "SELECT 'B' || lpad(i::text, 8, '0'), 'RK-' || lpad(i::text, 8, '0'), DATE '2020-01-01' + (i % 2555), "
            "to_char(DATE '2020-01-01' + (i % 2555), 'YYYYMM'), 'V' || (i % 100), i % 2, i % 1000, 1 "
            "FROM generate_series(1, %1) AS i").arg(kBills));
        c.exec(QStringLiteral("ANALYZE STORECGRKM"));
        return;
    }
    Transaction tx(c);
    QSqlQuery q = c.prepare(QStringLiteral("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID, FLAGPOST, SUMAMT, "
                                           "BILLTYPE) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"));
    const QDate start(2020, 1, 1);
    for (int i = 1; i <= kBills; ++i) {
        const QDate d = start.addDays(i % 2555);
        q.bindValue(0, QStringLiteral("B%1").arg(i, 8, 10, QLatin1Char('0')));
        q.bindValue(1, QStringLiteral("RK-%1").arg(i, 8, 10, QLatin1Char('0')));
        q.bindValue(2, d.toString(Qt::ISODate));
        q.bindValue(3, d.toString(QStringLiteral("yyyyMM")));
        q.bindValue(4, QStringLiteral("V%1").arg(i % 100));
        q.bindValue(5, i % 2);
        q.bindValue(6, i % 1000);
        c.execPrepared(q);
    }
    tx.commit();
    c.exec(QStringLiteral("ANALYZE"));
}

TFormStoreDouble* openWindow()
{
    auto* w = TFormDoubleTableROOT::create<TFormStoreDouble>(nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    return w;
}

// The find dialog answered with: posted, dated in 2024.
int answerFind(QDialog& d)
{
    auto& f = dynamic_cast<documents::TDLGFrmFINDBILL&>(d);
    f.ListBox1Click(QStringLiteral("单据状态"));
    f.findChild<QComboBox*>(QStringLiteral("Combo29"))->setCurrentText(QStringLiteral("已记帐"));
    f.ListBox1Click(QStringLiteral("开单日期"));
    f.findChild<QDateEdit*>(QStringLiteral("DateFrom10"))->setDate(QDate(2024, 1, 1));
    f.findChild<QDateEdit*>(QStringLiteral("DateTo10"))->setDate(QDate(2024, 12, 31));
    f.Button5Click();
    return f.result();
}

// The columns a view shows, in display order: field name and title.
struct Shown {
    QStringList fields, titles;
};

Shown shownColumns(const QTableView* v)
{
    Shown s;
    const QAbstractItemModel* m = v->model();
    const QHeaderView* h = v->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int section = h->logicalIndex(visual);
        if (v->isColumnHidden(section))
            continue;
        s.fields << modelFieldName(m, section).toUpper();
        s.titles << m->headerData(section, Qt::Horizontal).toString();
    }
    return s;
}

// The plainest window doing the same job: the header's fields as line edits, the bill's lines and the
// bill list as item tables with the window's columns, at the window's size.
struct PlainWindow {
    QWidget top;
    QList<QLineEdit*> header;
    QStringList headerFields;
    QTableWidget* lines = nullptr;
    QTableWidget* list = nullptr;
    Shown lineColumns, listColumns;

    explicit PlainWindow(const TFormStoreDouble& w)
    {
        auto* layout = new QVBoxLayout(&top);
        auto* form = new QGridLayout;
        for (const QWidget* e : w.findChildren<QWidget*>()) {
            const QString field = e->property("dataField").toString();
            if (field.isEmpty() || !e->isVisibleTo(&w))
                continue;
            auto* edit = new QLineEdit;
            form->addWidget(edit, int(header.size()) / 4, int(header.size()) % 4);
            header << edit;
            headerFields << field.toUpper();
        }
        layout->addLayout(form);
        lineColumns = shownColumns(w.findChild<QTableView*>(QStringLiteral("wwDBGrid1")));
        listColumns = shownColumns(w.findChild<QTableView*>(QStringLiteral("DetailGrid")));
        lines = new QTableWidget(0, int(lineColumns.fields.size()));
        lines->setHorizontalHeaderLabels(lineColumns.titles);
        list = new QTableWidget(0, int(listColumns.fields.size()));
        list->setHorizontalHeaderLabels(listColumns.titles);
        layout->addWidget(lines, 2);
        layout->addWidget(list, 1);
        top.resize(w.size());
        top.show();
    }
};

// The rows of a statement put in an item table, by the table's column fields; the first row's values kept.
// The list's vendor name comes from the vendors' names held by the program (read before), the posted
// state's name from the flag; the list's other names are of fields these bills leave empty.
int fill(QSqlQuery& q, QTableWidget* t, const QStringList& fields, int limit, QSqlRecord* first,
         const QHash<QString, QString>& vendors = {})
{
    const QSqlRecord r = q.record();
    std::vector<int> at;
    for (const QString& f : fields)
        at.push_back(r.indexOf(f));
    const int vendorName = int(fields.indexOf(QStringLiteral("VENDORNAME"))), vendorId = r.indexOf(QStringLiteral("VENDORID"));
    const int postName = int(fields.indexOf(QStringLiteral("FLAGPOSTNAME"))), posted = r.indexOf(QStringLiteral("FLAGPOST"));
    int row = 0;
    while ((limit < 0 || row < limit) && q.next()) {
        if (row == 0 && first)
            *first = q.record();
        t->insertRow(row);
        for (int c = 0; c < int(at.size()); ++c)
            if (at[c] >= 0)
                t->setItem(row, c, new QTableWidgetItem(q.value(at[c]).toString()));
        if (vendorName >= 0 && vendorId >= 0)
            t->setItem(row, vendorName, new QTableWidgetItem(vendors.value(q.value(vendorId).toString())));
        if (postName >= 0 && posted >= 0 && q.value(posted).toInt() == 1)
            t->setItem(row, postName, new QTableWidgetItem(QStringLiteral("已记帐")));
        ++row;
    }
    return row;
}

// The plain code of the same search: the same statement, limited to the same first packet, put in the
// list; the first bill's lines read by a plain statement and put in their table; its header fields shown;
// then the events processed and the window painted, as the bill window's search is timed.
double plainFind(Connection& c, PlainWindow& p, const QString& sql, const QString& detailSql, const QVariantMap& params,
                 int page, const QHash<QString, QString>& vendors)
{
    return ms([&] {
        QString positional = sql;
        QVariantList values;
        for (int i = params.size(); i >= 1; --i)
            positional.replace(QStringLiteral(":KXFIND%1").arg(i), QStringLiteral("?"));
        for (int i = 1; i <= params.size(); ++i) {
            const QVariant v = params.value(QStringLiteral("KXFIND%1").arg(i));
            values << (c.engine() == Engine::Sqlite && v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
        }
        QSqlQuery q = c.prepare(QStringLiteral("SELECT * FROM (") + positional + QStringLiteral(") kx_page LIMIT %1").arg(page));
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        c.execPrepared(q);
        QSqlRecord first;
        fill(q, p.list, p.listColumns.fields, page, &first, vendors);
        for (int i = 0; i < p.header.size(); ++i)
            p.header[i]->setText(first.value(p.headerFields[i]).toString());
        QSqlQuery d = c.prepare(QString(detailSql).replace(QStringLiteral(":BILLID"), QStringLiteral("?")));
        d.bindValue(0, first.value(QStringLiteral("BILLID")));
        c.execPrepared(d);
        fill(d, p.lines, p.lineColumns.fields, -1, nullptr);
        QApplication::processEvents();
    });
}

int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    std::printf("%-10s %-60s %9.2f ms  baseline %9.2f ms  ratio %5.2f (bound %.1f)%s\n", engine, what, mine, base, ratio, bound,
                ratio > bound ? "   ** over **" : "");
    return ratio > bound ? 1 : 0;
}

int run(const char* engine, Connection& c, const LinkString& link)
{
    setUp(c);
    TDmData dm;
    dm.useConnection(Connection::open(link));
    SystemInfo.YYYYMM = QStringLiteral("202612");
    SystemInfo.SysDate = QDateTime(QDate(2026, 12, 10), QTime(9, 0));
    SystemInfo.UserID = QStringLiteral("0001");
    SystemInfo.UserName = QStringLiteral("基准");
    TFrmMain main;
    FormRegistry::instance().registerAll();
    int over = 0;

    // ---- find over a million bills -------------------------------------------------------------------
    QElapsedTimer load;
    load.start();
    loadBills(c);
    std::printf("%-10s loaded %d bills in %.1f s\n", engine, kBills, load.elapsed() / 1000.0);
    TDBOperation::dialogRunner() = answerFind;
    std::vector<double> plain, window;
    int found = 0;
    QHash<QString, QString> vendors;
    for (const auto& row : c.query(QStringLiteral("SELECT VENDORID, NAME FROM VENDOR")).rows)
        vendors.insert(row[0].toString(), row[1].toString());
    for (int r = 0; r < 6; ++r) {
        TFormStoreDouble* w = openWindow();
        // The window is shown and painted before the search, as the operator sees it before clicking.
        QApplication::processEvents();
        window.push_back(ms([&] {
            w->findChild<QAbstractButton*>(QStringLiteral("ToolButtonSearch"))->click();
            QApplication::processEvents();
        }));
        found = w->qryMaster->recordCount();
        {
            PlainWindow p(*w);
            QApplication::processEvents();
            plain.push_back(plainFind(c, p, w->DBOperation1->qryMasterSQLFIND, w->DBOperation1->qryDetailSQLFIND,
                                      w->DBOperation1->qryMasterParamsFIND, TFormDoubleTableROOT::kFindPacket, vendors));
            if (p.list->rowCount() != found || p.header.isEmpty())
                std::printf("   the plain list holds %d bills, its header %d fields\n", p.list->rowCount(), int(p.header.size()));
        }
        delete w;
    }
    if (found != TFormDoubleTableROOT::kFindPacket)
        std::printf("   the first page holds %d bills\n", found);
    over += report(engine, "find over 1,000,000 bills: first page vs plain query and tables", median(window), median(plain), 1.5);

    // ---- importing 10,000 lines ----------------------------------------------------------------------
    QTemporaryDir dir;
    auto files = std::make_shared<OneFile>();
    files->path = dir.filePath(QStringLiteral("lines.txt"));
    {
        QFile f(files->path);
        f.open(QIODevice::WriteOnly);
        QByteArray text = QStringLiteral("货品编号,数量,单价\r\n").toUtf8();
        for (int i = 0; i < kImportLines; ++i)
            text += QStringLiteral("%1,%2,%3\r\n").arg(goods(i)).arg(i % 7 + 1).arg(2.5).toUtf8();
        f.write(text);
    }
    Services::setFiles(files);
    TDBOperation::dialogRunner() = [](QDialog& d) {
        for (const char* b : {"ButtonBrowse", "ButtonNext", "ButtonNext", "ButtonFinish"})
            d.findChild<QPushButton*>(QLatin1String(b))->click();
        return d.result();
    };
    std::vector<double> direct, imported;
    for (int r = 0; r < 3; ++r) {
        TFormStoreDouble* w = openWindow();
        w->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
        w->qryMaster->setValue(QStringLiteral("VENDORID"), QStringLiteral("V1"));
        w->qryDetail->cancel();
        // The plainest code doing the same work: the file read and split, the goods found in one query,
        // and the lines put into a dataset of the bill's lines that has no window behind it.
        DataSet d(&c);
        d.setSql(QStringLiteral("select * from STORECGRKD where 1=0"));
        d.open();
        direct.push_back(ms([&] {
            QFile f(files->path);
            f.open(QIODevice::ReadOnly);
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            QHash<QString, std::pair<QString, QString>> units;
            for (const auto& r : c.query(QStringLiteral("SELECT G.CODE, U.GOODSID, U.UNITID FROM GOODSUNIT U JOIN GOODS G ON "
                                                       "G.GOODSID = U.GOODSID WHERE U.UNITTYPE = 1")).rows)
                units.insert(r[0].toString(), {r[1].toString(), r[2].toString()});
            d.disableControls();
            for (int i = 1; i < lines.size(); ++i) {
                const QStringList fields = lines[i].split(QLatin1Char(','));
                const auto u = units.value(fields[0]);
                d.append();
                d.setValue(QStringLiteral("BILLID"), QStringLiteral("B"));
                d.setValue(QStringLiteral("ITEMNO"), QString::number(i));
                d.setValue(QStringLiteral("GOODSID"), u.first);
                d.setValue(QStringLiteral("UNITID"), u.second);
                d.setValue(QStringLiteral("STOREID"), QStringLiteral("01"));
                d.setValue(QStringLiteral("UNITQTY"), fields[1].toDouble());
                d.setValue(QStringLiteral("UNITPRICE"), fields[2].toDouble());
                d.post();
            }
            d.enableControls();
        }));
        w->DBOperation1->CancelBill();
        w->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
        w->qryMaster->setValue(QStringLiteral("VENDORID"), QStringLiteral("V1"));
        w->qryDetail->cancel();
        imported.push_back(ms([&] { w->findChild<QAbstractButton*>(QStringLiteral("ToolButtonTxtInToBill"))->click(); }));
        if (w->qryDetail->recordCount() != kImportLines)
            std::printf("   imported %d lines\n", w->qryDetail->recordCount());
        w->DBOperation1->CancelBill();
        delete w;
    }
    over += report(engine, "import 10,000 lines vs the plain read and insert", median(imported), median(direct), 3);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Services::setMessages(std::make_shared<Quiet>());
    server::registerServerProcedures();
    documents::install();
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
