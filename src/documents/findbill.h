#pragma once
// The find-bill dialog behind every bill window's "查找": the operator picks condition items offered for
// the bill kind by the catalogue BillSeeAbout, fills each on its own page and confirms; the dialog hands
// back the master query over all periods. Typed values never enter the text: each is a named parameter
// (":KXFIND1", ...) whose value travels in the dialog's property "returnParams".
//
// The pages and their conditions are one description table. A kind of dialog differs only in the
// columns its party conditions test (FindParty): goods bills and templates test CLIENTID / VENDORID,
// the settlement bills VENDOR_CLIENT_ID.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

class QWidget;

namespace Ui { class DLGFrmFINDBILL; }

namespace kx {
class DataSet;
class FormRegistry;
}

namespace kx::documents {

// The column expression of the party conditions of a kind of dialog.
struct FindParty {
    QString clientColumn = QStringLiteral("clientid");
    QString vendorColumn = QStringLiteral("vendorid");
};

// One collected condition: the row the operator sees (key, value as shown) and the SQL condition with
// "?" for each bound value, in order.
struct FindCondition {
    QString key;
    QString shown;
    QString sql;
    QVariantList values;
    int page = -1;  // the page that made it (and edits it again)
};

// The conditions of one search, unique by key (a new one replaces the value of the old, in its place).
class FindConditions {
public:
    void put(const FindCondition& c);
    void remove(const QString& key);
    void clear() { m_rows.clear(); }
    const std::vector<FindCondition>& rows() const { return m_rows; }
    // "select *  from  <stem>M where 1=1  and ... ORDER BY CODE" with the values as named parameters.
    // likeOp is the engine's case-insensitive LIKE.
    QString masterSql(const QString& stem, const QString& likeOp, QVariantMap* params) const;

private:
    std::vector<FindCondition> m_rows;
};

// What a page edits and how its condition reads.
enum class FindPageKind { Empty, Text, LikeAny, Number, YesNo, InvoiceStatus, InvoiceType, Dates, NoCondition, NoConditionDates };

struct FindPage {
    int index;
    const char* caption;
    FindPageKind kind;
    const char* key;   // condition name (start key for dates)
    const char* key2;  // end key for dates
    const char* expr;  // column expression: {T} table stem, {C} client column, {V} vendor column
    const char* close; // closing brackets after the value
};

// The pages in dialog order (index = position in PageControl1).
const std::vector<FindPage>& findPages();

// The condition of a page from the operator's entries; nullopt-like empty key when the page gives none.
// choice is the combo's text; text the edit's; from/to the two dates ("YYYY-MM-DD").
std::vector<FindCondition> makeConditions(const FindPage& page, const FindParty& party, const QString& stem,
                                          const QString& choice, const QString& text, const QString& from,
                                          const QString& to);

class TDLGFrmFINDBILL : public QDialog {
    Q_OBJECT
public:
    explicit TDLGFrmFINDBILL(QWidget* parent = nullptr, FindParty party = {});
    ~TDLGFrmFINDBILL() override;

    // The catalogue's item chosen in ListBox1: the current page is collected first, then the item's page shown.
    void ListBox1Click(const QString& item);
    void Button5Click(); // 查找
    void Button3Click(); // 清除
    void Button4Click(); // 取消
    // Collects the page being left (when the focus leaves it, and before any button or list click).
    void collectPage();
    // A row of the collected conditions (VLE1): editing it shows its page with the entries as they stand,
    // and the row takes the new condition in its place when the page is left; removing drops that row only.
    // A double click edits a row, the Delete key removes it; both are in the list's context menu too.
    void editRow(int row);
    void removeRow(int row);

    // Back to what a new dialog shows: no conditions, the empty page, the result without conditions, and
    // every page's entries at their first values (dates today). The controller calls it when it uses the
    // dialog again.
    Q_INVOKABLE void startAgain();

    const FindConditions& conditions() const { return m_conditions; }
    int currentPage() const;
    DataSet* ADOQuerybill = nullptr;

private:
    void buildPages();
    void fillPage(int index);
    void showRows();
    void focusMoved(QWidget* old, QWidget* now);
    QString stem() const;
    QString likeOp() const;
    bool inCurrentPage(QWidget* w) const;
    bool eventFilter(QObject* o, QEvent* e) override;

    std::unique_ptr<Ui::DLGFrmFINDBILL> ui;
    FindParty m_party;
    FindConditions m_conditions;
    bool m_dirty = false; // the current page was entered or changed since it was last collected
    bool m_quiet = false; // the dialog itself sets a control
};

// The settlement bills' dialog: the party conditions test VENDOR_CLIENT_ID.
class TDLGFrmFINDBILL_SFK : public TDLGFrmFINDBILL {
    Q_OBJECT
public:
    explicit TDLGFrmFINDBILL_SFK(QWidget* parent = nullptr);
};

void registerFindDialogs(FormRegistry& r);

} // namespace kx::documents
