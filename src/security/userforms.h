#pragma once
// The operators window: operators are added, renamed, given the price right, stopped from logging in,
// given a password and deleted. Operator "0001", the administrator, keeps every right and is never deleted.
#include "app/formsingletable.h"

class QPushButton;

namespace kx {

class TFormUSERS : public TFormSingleTable {
    Q_OBJECT
public:
    explicit TFormUSERS(QWidget* parent = nullptr);
    ~TFormUSERS() override;

    DataSet* dataSet() const { return m_ds; }
    // The delete button: the administrator is refused; another operator goes with his rights rows.
    void deleteOperator();
    // "设置密码": the password typed twice, stored through the security component's form.
    void setPassword();

    void dsSingleStateChange() override;

private:
    QString currentId() const;
    DataSet* m_ds = nullptr;
    QString m_nextId;
};

} // namespace kx
