#pragma once
// The current row of a caller's dataset as the row fillers see it: fields by name (case ignored),
// values read and written, and whether a field is shown. A dataset adapts to it; RecordRow is a
// free-standing row for callers that hold no dataset.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kx {

class DataSet;

class RowAccess {
public:
    virtual ~RowAccess() = default;
    virtual bool hasField(const QString& name) const = 0;
    virtual QVariant value(const QString& name) const = 0;
    virtual void setValue(const QString& name, const QVariant& v) = 0;
    virtual bool isVisible(const QString& name) const = 0;

    // Throw, in the system's words, when the field does not exist.
    virtual QVariant field(const QString& name) const;
    virtual void setField(const QString& name, const QVariant& v);
};

class RecordRow : public RowAccess {
public:
    RecordRow() = default;
    explicit RecordRow(const QStringList& fields);

    void addField(const QString& name, const QVariant& v = {}, bool visible = true);
    void setVisible(const QString& name, bool visible);
    QStringList fields() const { return m_names; }

    bool hasField(const QString& name) const override { return position(name) >= 0; }
    QVariant value(const QString& name) const override;
    void setValue(const QString& name, const QVariant& v) override;
    bool isVisible(const QString& name) const override;

private:
    int position(const QString& name) const;

    QStringList m_names;
    QVariantList m_values;
    QList<bool> m_visible;
};

// The current row of a dataset; fields are written as the dataset allows (edit or insert state, or
// calculated fields while they are computed).
class DataSetRow : public RowAccess {
public:
    explicit DataSetRow(DataSet& ds) : m_ds(ds) {}
    bool hasField(const QString& name) const override;
    QVariant value(const QString& name) const override;
    void setValue(const QString& name, const QVariant& v) override;
    bool isVisible(const QString& name) const override;
    // The field looked up once, not once to see that it exists and again to read or write it.
    QVariant field(const QString& name) const override;
    void setField(const QString& name, const QVariant& v) override;

private:
    DataSet& m_ds;
};

} // namespace kx
