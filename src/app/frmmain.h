#pragma once
// The main window: the multiple-document area holding every business window, the window bar, the
// status bar, the idle lock, the exit questions and the one-bill openers of the report drill-down.
#include "app/menucommands.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;

namespace Ui { class FrmMain; }

namespace kx {

class WindowBar;

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Opens a window by its name with the master and detail texts of one bill (mode 1) or with
    // none (mode 0). The bill controller installs the real one; the default creates the registered class.
    using FormOpener = std::function<void(const QString& formName, const QString& masterSQL,
                                          const QString& detailSQL, int mode)>;

    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    static TFrmMain* instance();

    QMdiArea* mdiArea() const;
    WindowBar* windowBar() const { return m_bar; }
    QLabel* panel(int index) const;

    // Puts a business window into the multiple-document area and shows it.
    QMdiSubWindow* addFormWindow(QWidget* form);
    // A window that closes may be kept, hidden, for the next opening of its kind, so that the next one
    // is not built again: keepWindow, called while the window's close is accepted, closes its frame and
    // holds both, out of the work area, one window a kind (false, and nothing done, when one of the kind
    // is held already or the window is not in the work area). takeKeptWindow hands the one held of a
    // kind back, hidden, for addFormWindow, which puts it back with its frame; null when none is held.
    // Every window held goes when the work area's windows all close (exit, restore).
    bool keepWindow(QWidget* form, const QString& kind);
    QWidget* takeKeptWindow(const QString& kind);
    // The window's caption and its window-bar button's caption.
    void SetMDIChildCaption(QWidget* form, const QString& caption);
    // Rewrites the period panel from SystemInfo.YYYYMM (after a period step).
    void showPeriod();

    // Idle lock.
    void Timer2Timer();
    qint64 GetIdleMilliseconds() const;
    int lockMinutes() const { return m_lockMinutes; }
    bool isLocked() const { return m_locked != 0; }
    void unlock() { m_locked = 0; }
    QTimer* lockTimer() const { return m_timer; }

    // One-bill openers: open the bill window of BillID (report drill-down).
    void OpenBillCGRK(const QString& billId);
    void OpenBillCGTH(const QString& billId);
    void OpenBillXSCK(const QString& billId);
    void OpenBillXSTH(const QString& billId);
    void OpenBillXSSK(const QString& billId);
    void OpenBillCGFK(const QString& billId);
    void OpenBillCKDB(const QString& billId);
    void OpenBillCKPD(const QString& billId);
    void OpenBillCGDD(const QString& billId);
    void OpenBillXSDD(const QString& billId);
    void OpenBillJYRK(const QString& billId);
    void OpenBillJYCK(const QString& billId);
    void OpenBillJYCKTH(const QString& billId);

    void setFormOpener(FormOpener opener) { m_opener = std::move(opener); }
    // Opens a registered window by name; an unknown name gives a clear message.
    void openFormByName(const QString& formName, const QString& masterSQL = {}, const QString& detailSQL = {},
                        int mode = 0);

    // The texts a window opened in mode 1 reads at creation (Global().OpenMasterSQL and OpenDetailSQL).
    static QString pendingMasterSQL();
    static QString pendingDetailSQL();

    // The eight administrator items.
    static QStringList adminItems();

    // --- the main menu -----------------------------------------------------------------------
    // One handler per menu item (N13Click for N13); the navigation chart calls the same ones. Each runs
    // the item's gates and then its command; a refusal shows its warning and ends there.
#define KX_DECLARE_CLICK(n) void n##Click();
    KX_MENU_ITEMS(KX_DECLARE_CLICK)
#undef KX_DECLARE_CLICK
    // The same by item name; unknown names do nothing. Exceptions are reported, never thrown.
    void runMenuCommand(const QString& item);
    QAction* menuAction(const QString& item) const;
    // A command whose window has not been registered is not offered: its item stays hidden.
    static bool isCommandAvailable(const MenuCommand& c);
    // Closes every window of the work area, the front one first, each with its own question (an unsaved
    // bill asks to be saved). False when one stays open (取消 at its question): it is brought to the
    // front and the windows behind it stay open too.
    bool closeChildWindows();
    // Removes the staging sets and unfinished backup files that a killed backup or restore left behind:
    // the staging sets of the account set's server or data folder, the unfinished files in folder.
    void removeLeftovers(const QString& folder);
    // The navigation chart while it is open.
    QWidget* navigationChart() const { return m_chart; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormShow();
    void applyRights();
    void readSettings();
    bool reloadSession();
    bool FormCloseQuery();
    void dropKeptWindows();
    void openBill(const char* form, const char* masterPrefix, const char* detailTable, const QString& billId);
    void buildStatusBar();
    void connectMenu();
    void hideUnavailableCommands();
    void execMenuCommand(const MenuCommand& c);
    void checkGates(const MenuCommand& c);
    void runOwnCommand(const QString& item);
    void openSingle(const QString& name);
    void showNewWindow(QWidget* w);
    void runDialogCommand(const MenuCommand& c);
    void openNavigationChart();
    void backupDatabase();
    void restoreDatabase();
    void resetBusinessData();

    std::unique_ptr<Ui::FrmMain> ui;
    WindowBar* m_bar = nullptr;
    QObject* m_keepMaximised = nullptr;   // keeps the front window maximised when a maximised one closes
    QTimer* m_timer = nullptr;
    QList<QLabel*> m_panels;
    FormOpener m_opener;
    QPointer<QWidget> m_lockScreen;
    QPointer<QWidget> m_chart;
    QHash<QString, QPointer<QWidget>> m_kept;   // closed windows held for reuse, by kind
    int m_lockMinutes = 0;
    int m_locked = 0;
    bool m_shown = false;
    bool m_mustExit = false;   // the session cannot go on: the exit asks nothing
    // The menu and toolbar as designed, before any rights applied: the rights of another set start from it.
    struct Designed {
        QPointer<QObject> object;
        bool visible;
        bool enabled;
    };
    QList<Designed> m_designed;
};

} // namespace kx
