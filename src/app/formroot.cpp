/*
 * Ties each business window to the main window's window bar for as long as it lives, and keeps its
 * caption there in step with its title. The operator's rights are applied on each show the program
 * makes, before formShow.
 */
#include "app/formroot.h"

#include "app/apphooks.h"
#include "app/frmmain.h"
#include "app/windowbar.h"
#include "support/errors.h"
#include "support/guard.h"

#include <QEvent>
#include <QFont>
#include <QShowEvent>

#include <utility>

namespace kx {

TFormRoot::TFormRoot(QWidget* parent) : QWidget(parent)
{
    TFrmMain* main = TFrmMain::instance();
    if (!main)
        throw KxError(QStringLiteral("主窗口尚未建立，不能打开业务窗口"));
    setWindowTitle(QStringLiteral("FormRoot"));
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);
    setAttribute(Qt::WA_DeleteOnClose);
    m_bar = main->windowBar();
    m_bar->addItem(this);
}

TFormRoot::~TFormRoot()
{
    if (m_bar)
        m_bar->removeItem(this);
}

void TFormRoot::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    guarded([this] {
        // std::exchange reads and clears the flag in one step: after applyRightsBeforeShow the
        // next show skips the reading, and every show after that reads the rights again.
        if (!std::exchange(m_rightsApplied, false))
            applyRights();
        formShow();
    });
}

void TFormRoot::applyRights()
{
    // The flag is set before applySecurity and cleared only after it returns, so a throw leaves
    // rightsUnread() true.
    m_rightsUnread = true;
    applySecurity(this);
    m_rightsUnread = false;
}

void TFormRoot::applyRightsBeforeShow()
{
    applyRights();
    m_rightsApplied = true;
}

void TFormRoot::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowTitleChange && m_bar)
        m_bar->setCaption(this, windowTitle());
}

} // namespace kx
