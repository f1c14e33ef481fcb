#pragma once
// The four period windows: enabling the account set, recomputing the period's costs, closing the month
// and undoing the last closing. Each checks its preconditions when its button is pressed, runs one
// server procedure behind the wait box, judges the result and, on success, re-reads the current period
// into SystemInfo, rewrites the main window's period panel and closes.
#include "app/formroot.h"
#include "data/procedures.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kx {

class TFrmPeriodStep : public TFormRoot {
    Q_OBJECT
public:
    // The action button ("BitBtnRun").
    void BitBtnRunClick();

protected:
    struct Texts {
        const char* procedure;
        const char* wait;
        const char* success;
        const char* failure; // empty: the procedure's own reason (output 1)
        const char* error;
    };
    TFrmPeriodStep(const Texts& texts, QWidget* parent);
    // Wires the buttons and the period label of the loaded form.
    void wire();

    // Shows the message of the first precondition that fails and answers false.
    virtual bool checkPreconditions() = 0;
    virtual QVariantList parameters() = 0;
    virtual bool succeeded(const ProcResult& r) const = 0;
    virtual QString failureText(const ProcResult& r) const;
    void formShow() override;

    // The current period as "YYYY年MM月".
    static QString periodText(const QString& yyyymm);
    // True when the stored period is still the one this workstation works in; otherwise this
    // workstation takes the stored one and says so.
    bool periodUnchanged();
    bool accountSetEnabled();

    QLabel* m_period = nullptr;

private:
    Texts m_texts;
};

class TFORMSTART : public TFrmPeriodStep {
    Q_OBJECT
public:
    explicit TFORMSTART(QWidget* parent = nullptr);
    QSpinBox* yearSpin() const { return m_year; }
    QSpinBox* monthSpin() const { return m_month; }

protected:
    bool checkPreconditions() override;
    QVariantList parameters() override;
    bool succeeded(const ProcResult& r) const override;
    void formShow() override;

private:
    QSpinBox* m_year = nullptr;
    QSpinBox* m_month = nullptr;
};

class TFrmSTORE_Calculate_Aprice : public TFrmPeriodStep {
    Q_OBJECT
public:
    explicit TFrmSTORE_Calculate_Aprice(QWidget* parent = nullptr);

protected:
    bool checkPreconditions() override;
    QVariantList parameters() override;
    bool succeeded(const ProcResult& r) const override;
};

class TFrmYueJie : public TFrmPeriodStep {
    Q_OBJECT
public:
    explicit TFrmYueJie(QWidget* parent = nullptr);
    // Lists the period's unposted bills; true when there is none.
    bool loadUnposted();

protected:
    bool checkPreconditions() override;
    QVariantList parameters() override;
    bool succeeded(const ProcResult& r) const override;
    void formShow() override;

private:
    QTableWidget* m_grid = nullptr;
};

class TFrmYueJieDel : public TFrmPeriodStep {
    Q_OBJECT
public:
    explicit TFrmYueJieDel(QWidget* parent = nullptr);

protected:
    bool checkPreconditions() override;
    QVariantList parameters() override;
    bool succeeded(const ProcResult& r) const override;
    QString failureText(const ProcResult& r) const override;
};

} // namespace kx
