#pragma once
// The global helper object: the program's message boxes, dataset and transaction helpers, a few text
// operations, the computer name, and the two SQL texts that open a bill window on one bill.
#include <QString>
#include <QVariantMap>

#include <memory>

class QWidget;

namespace kx {

class TAccessDB;

// The program's message boxes. Every box goes through Services::messages() and is modal.
class TAccessDialog {
public:
    // Yes, No, Cancel with the information icon; No is the default button. Yes 0, No 1, Cancel 2. A box
    // about a window other than the one in front stands over that window.
    int AskYesNoCancel(const QString& text, const QString& caption, QWidget* about = nullptr) const;
    // Yes, No with the information icon; No is the default button. True for Yes.
    bool AskYesNo(const QString& text, const QString& caption) const;
    // An OK box captioned with the application title: kind 0 warning, 1 error, 2 information, else no icon.
    void ShowBox(const QString& text, int kind) const;
    void ShowWarning(const QString& text) const { ShowBox(text, 0); }
    void ShowError(const QString& text) const { ShowBox(text, 1); }
    void ShowInfo(const QString& text) const { ShowBox(text, 2); }
};

class TAccessString {
public:
    // Every occurrence of oldText replaced by newText. The search goes on after the inserted text,
    // so a newText that contains oldText ends too; an empty oldText leaves the source as it is.
    QString ReplaceAll(const QString& newText, const QString& oldText, const QString& source) const;
    // 1-based position (in characters) of the first occurrence of subText in s; -1 when there is none.
    int FindText(const QString& subText, const QString& s) const;
    // True when the text reads as a decimal number with a point ("1.5"; "1,5" and "" are not).
    bool IsNumber(const QString& text) const;
};

class TAccessSystem {
public:
    // The computer's name; "Unkown" when the system does not give one.
    QString ComputerName() const;
};

class TGlobal {
public:
    TGlobal();
    ~TGlobal();
    TGlobal(const TGlobal&) = delete;
    TGlobal& operator=(const TGlobal&) = delete;

    // A dataset helper of its own; each bill controller owns another one.
    TAccessDB& AccessDB() { return *m_accessDB; }
    TAccessDialog AccessDialog;
    TAccessString AccessString;
    TAccessSystem AccessSystem;

    // Master and detail queries for the next bill window opened on one bill; "1=1" otherwise.
    QString OpenMasterSQL = QStringLiteral("1=1");
    QString OpenDetailSQL = QStringLiteral("1=1");
    // Values for the named parameters of OpenMasterSQL (a bill id from a report row is bound, never spliced in).
    QVariantMap OpenMasterParams;

private:
    std::unique_ptr<TAccessDB> m_accessDB;
};

// The one global helper object, created on first use and kept until the program ends.
TGlobal& Global();

// Sets the values bound into the next opened window's master query and clears them when the opening is over,
// whether the window opened or not.
class OpenMasterParamsScope {
public:
    explicit OpenMasterParamsScope(QVariantMap values) { Global().OpenMasterParams = std::move(values); }
    ~OpenMasterParamsScope() { Global().OpenMasterParams.clear(); }
    OpenMasterParamsScope(const OpenMasterParamsScope&) = delete;
    OpenMasterParamsScope& operator=(const OpenMasterParamsScope&) = delete;
};

} // namespace kx
