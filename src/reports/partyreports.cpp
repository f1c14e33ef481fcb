// Receivables and payables: per client (vendor) over a date range the opening balance, what the range
// added, what it settled and the closing balance; and the running statement of one client (vendor),
// one row per document, with the invoice state of its goods bills. Both read typed procedures.
#include "reports/reportparts.h"

#include "app/systeminfo.h"

namespace kx::reports {

using namespace parts;

namespace {

struct Side {
    bool client;
    QString key, proc, statementProc, title, statementTitle;
    QString codeCaption, nameCaption, zeroCaption;   // the summary's filters
    QString word;                                    // 应收 / 应付
    QString settled;                                 // 本期承收 / 本期承付
};

Side clientSide()
{
    return {true, QStringLiteral("CLIENTID"), QStringLiteral("CLIENTYYYYMMDD"), QStringLiteral("CLIENTINOUTMXBREP"),
            QStringLiteral("应收帐款汇总表"), QStringLiteral("应收帐款明细帐"), QStringLiteral("客户编码"), QStringLiteral("客户名称"),
            QStringLiteral("显示期末结存应收款为0的客户"), QStringLiteral("应收"), QStringLiteral("本期承收")};
}

Side vendorSide()
{
    return {false, QStringLiteral("VENDORID"), QStringLiteral("VENDORYYYYMMDD"), QStringLiteral("VENDORINOUTMXBREP"),
            QStringLiteral("应付帐款汇总表"), QStringLiteral("应付帐款明细帐"), QStringLiteral("供应商编码"), QStringLiteral("供应商"),
            QStringLiteral("显示期末结存应付款为0的供应商"), QStringLiteral("应付"), QStringLiteral("本期承付")};
}

QString isoDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// "起始日期" .. "终止日期", always applied.
Filter range()
{
    Filter f = date();
    f.caption = QStringLiteral("起始日期");
    f.items = {QStringLiteral("终止日期")};
    f.always = true;
    return f;
}

Filter typed(const QString& check, const QString& edit, const QString& caption)
{
    Filter f{FilterKind::Text, {}, caption, caption};
    f.check = check;
    f.keyEdit = edit;
    return f;
}

// Per party: opening, increase, settled and closing over the range, with footer sums.
ReportSpec summary(const Side& s)
{
    ReportSpec r;
    r.className = s.client ? QStringLiteral("TFormCLIENTYYYYMMDD") : QStringLiteral("TFormVENDORYYYYMMDD");
    r.title = s.title;
    r.reads = Reads::Range;
    r.generation = 2;
    r.runCaption = QStringLiteral("汇总");
    r.source = Source::TypedProc;
    r.sql = s.proc;
    r.filters = {range(), typed(QStringLiteral("CheckBoxLCODE"), QStringLiteral("EditLCODE"), QStringLiteral("区域编码")),
                 typed(QStringLiteral("CheckBoxCODE"), QStringLiteral("EditCODE"), s.codeCaption),
                 typed(QStringLiteral("CheckBoxNAME"), QStringLiteral("EditNAME"), s.nameCaption),
                 option(QStringLiteral("CheckBoxZERO"), s.zeroCaption, QString(), false)};
    // The zero flag runs the other way from the box: 0 also shows parties whose closing is 0.
    r.typedParams = [](const ReportSpec&, const QList<FilterValue>& v) {
        return QVariantList{isoDate(v.value(0).from), isoDate(v.value(0).to), SystemInfo.YYYYMM, typedText(v.value(1)),
                            typedText(v.value(2)), typedText(v.value(3)), v.value(4).ticked ? 0 : 1};
    };
    const QString w = s.word;
    r.columns = {text(QStringLiteral("CODE"), s.client ? QStringLiteral("客户编码") : QStringLiteral("供应商编码")),
                 text(QStringLiteral("NAME"), s.client ? QStringLiteral("客户名称") : QStringLiteral("供应商名称"), 30),
                 amount(QStringLiteral("BAMOUNT"), QStringLiteral("期初%1款").arg(w), 14),
                 amount(QStringLiteral("INAMOUNT"), QStringLiteral("本期增加%1款").arg(w), 14),
                 amount(QStringLiteral("OUTAMOUNT"), QStringLiteral("%1%2款").arg(s.settled, w), 14),
                 amount(QStringLiteral("EAMOUNT"), QStringLiteral("期末结存%1款").arg(w), 14)};
    r.labelField = QStringLiteral("NAME");
    r.totals = {{QStringLiteral("BAMOUNT"), QStringLiteral("期初%1款合计").arg(w)},
                {QStringLiteral("INAMOUNT"), QStringLiteral("本期增加%1款合计").arg(w)},
                {QStringLiteral("OUTAMOUNT"), QStringLiteral("%1%2款合计").arg(s.settled, w)},
                {QStringLiteral("EAMOUNT"), QStringLiteral("期末结存%1款合计").arg(w)}};
    r.guard = QStringLiteral("请先进行汇总！");
    r.dataSetName = s.title;
    r.exportPrefix = s.title;
    r.layout = false;
    return r;
}

// One party's documents in the range with a running balance after an opening row.
ReportSpec statement(const Side& s)
{
    ReportSpec r;
    r.className = s.client ? QStringLiteral("TFormCLIENTINOUTMXBREP") : QStringLiteral("TFormVENDORINOUTMXBREP");
    r.title = s.statementTitle;
    r.runCaption = QStringLiteral("汇总");
    r.source = Source::TypedProc;
    r.sql = s.statementProc;
    // The payables statement, too, hands the party's name to the template as "客户名称".
    Filter party = picker(s.client ? FilterKind::Client : FilterKind::Vendor, QString(),
                          s.client ? QStringLiteral("客户名称") : QStringLiteral("供应商"), QStringLiteral("客户名称"));
    party.always = true;
    party.required = s.client ? QStringLiteral("请选择客户") : QStringLiteral("请选择供应商");
    r.filters = {range(), party};
    r.typedParams = [](const ReportSpec&, const QList<FilterValue>& v) {
        return QVariantList{v.value(1).key, isoDate(v.value(0).from), isoDate(v.value(0).to)};
    };
    const bool c = s.client;
    // Wide enough for a whole bill number and date.
    r.columns = {text(QStringLiteral("BILLTYPENAME"), QStringLiteral("业务类型"), 12), text(QStringLiteral("BILLCODE"), QStringLiteral("单据号"), 22),
                 Column{QStringLiteral("BILLDATE"), QStringLiteral("开单日期"), 12, Fmt::Date},
                 amount(QStringLiteral("INAMOUNT"), QStringLiteral("本期发生")),
                 amount(QStringLiteral("OUTAMOUNT"), c ? QStringLiteral("本期收款") : QStringLiteral("本期付款")),
                 amount(QStringLiteral("EAMOUNT"), c ? QStringLiteral("期末应收") : QStringLiteral("期末应付")),
                 text(QStringLiteral("FaPiaoFlag_NAME"), QStringLiteral("是否开发票"), 8),
                 text(QStringLiteral("FaPiaoTypeName"), QStringLiteral("发票类型"), 10), text(QStringLiteral("FaPiao_NO"), QStringLiteral("发票号"), 16),
                 text(QStringLiteral("FaPiaoDATE"), QStringLiteral("发票日期"), 12), amount(QStringLiteral("SUMQTY"), QStringLiteral("已开发票金额")),
                 amount(QStringLiteral("WeiKaiPiao"), QStringLiteral("未开发票金额")), text(QStringLiteral("zhaiyao"), QStringLiteral("摘要"), 30)};
    r.guard = QStringLiteral("请先进行汇总！");
    r.dataSetName = c ? s.statementTitle : QStringLiteral("应付帐款明细表");
    r.exportPrefix = s.statementTitle;
    r.layout = false;
    r.drillDown = true;
    return r;
}

} // namespace

QList<ReportSpec> partyReports()
{
    return {summary(clientSide()), statement(clientSide()), summary(vendorSide()), statement(vendorSide())};
}

} // namespace kx::reports
