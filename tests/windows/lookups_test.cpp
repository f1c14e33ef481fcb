// A row added in a master-data window shows at once in the lists of the windows already open: a payment
// method saved in 收付款方式 is offered by an open receipt, both opened from the main menu.
#include "demowindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace kx::test {

namespace {

class OpenLookups : public ::testing::TestWithParam<Engine>, public DemoWindows {
protected:
    void SetUp() override { openDemo(GetParam()); }
    void TearDown() override { closeDemo(); }

    QWidget* openFromMenu(const char* item, const char* form)
    {
        QAction* a = main->findChild<QAction*>(QString::fromLatin1(item));
        EXPECT_TRUE(a) << item;
        if (!a)
            return nullptr;
        a->trigger();
        return main->findChild<QWidget*>(QString::fromLatin1(form));
    }
};

QStringList texts(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST_P(OpenLookups, APaymentMethodSavedShowsInAnOpenReceipt)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    QWidget* receipt = openFromMenu("N81", "FormXSSKBILL");
    ASSERT_TRUE(receipt);
    auto* methods = receipt->findChild<QComboBox*>("wwDBLookupComboPAY");
    ASSERT_TRUE(methods);
    EXPECT_FALSE(texts(methods).contains(QStringLiteral("支付宝")));

    QWidget* payTypes = openFromMenu("N141", "FormPAYTYPE");
    ASSERT_TRUE(payTypes);
    payTypes->findChild<QToolButton*>("ToolButtonNEW")->click();
    auto* name = payTypes->findChild<QLineEdit*>("wwDBEdit8");
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("支付宝"));
    QApplication::sendEvent(name, &typed);
    payTypes->findChild<QToolButton*>("ToolButtonPOST")->click();
    EXPECT_TRUE(services.messages->texts().isEmpty()) << services.messages->texts().join('|').toStdString();

    // The receipt, still open, offers the new method at once; the window that added it is still open too.
    EXPECT_TRUE(texts(methods).contains(QStringLiteral("支付宝"))) << texts(methods).join(',').toStdString();
    EXPECT_TRUE(main->findChild<QWidget*>("FormPAYTYPE"));
}

INSTANTIATE_ENGINES(OpenLookups);

} // namespace kx::test
