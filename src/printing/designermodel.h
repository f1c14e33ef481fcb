#pragma once
// The editing operations of the template designer, apart from its window, so that every change
// the mouse or the property panel makes is one call here (and tests drive the designer through it).
#include "printing/reporttemplate.h"

#include <QObject>

namespace kx::printing {

class Report;

class DesignerModel : public QObject {
    Q_OBJECT
public:
    explicit DesignerModel(Report* report, QObject* parent = nullptr);

    ReportTemplate& layout();
    const ReportTemplate& layout() const;
    Report* report() const { return m_report; }
    bool isModified() const { return m_modified; }

    // Data sets and their fields, as the component offers them.
    QStringList dataSets() const;
    QStringList fields(const QString& dataSet) const;

    // Bands keep the print order of their kinds; a new band goes after the last of its kind.
    int addBand(BandKind kind, double height = 8.0);
    void removeBand(int band);
    void setBandHeight(int band, double height);
    void setBandDataSet(int band, const QString& dataSet);
    void setGroupField(int band, const QString& field);

    int addItem(int band, ItemKind kind, const QRectF& rect);
    // A field cell bound to a data set; on a detail band of that set the cell reads the printed row.
    int addField(int band, const QString& dataSet, const QString& field, const QRectF& rect);
    void removeItem(int band, int item);
    // Moves by an offset; an item never leaves its band's top-left corner.
    void moveItem(int band, int item, double dx, double dy);
    void setItemRect(int band, int item, const QRectF& rect);
    void setText(int band, int item, const QString& text);
    void bindField(int band, int item, const QString& dataSet, const QString& field);
    void setFormat(int band, int item, const QString& format);
    void setAggregate(int band, int item, const QString& aggregate);
    void setFont(int band, int item, const ItemFont& font);
    void setAlign(int band, int item, Qt::Alignment align);
    void setBorder(int band, int item, bool border);
    void setImage(int band, int item, const QByteArray& bytes);
    void setPage(const PageSetup& page);

    ReportItem& item(int band, int item);

    // Writes the template to the component's template file (or `path` when given).
    void save(const QString& path = QString());

Q_SIGNALS:
    void changed();

private:
    void touch();
    Report* m_report;
    bool m_modified = false;
};

} // namespace kx::printing
