#pragma once
// The modal template designer: the bands drawn at their size with their items, a list of the
// data sets' fields to place, and a property panel. Every edit goes through DesignerModel.
#include "printing/designermodel.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QCheckBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace kx::printing {

class DesignCanvas;

class DesignerDialog : public QDialog {
    Q_OBJECT
public:
    explicit DesignerDialog(Report* report, QWidget* parent = nullptr);

    DesignerModel* model() const { return m_model; }
    bool saved() const { return m_saved; }
    int selectedBand() const { return m_band; }
    int selectedItem() const { return m_item; }
    void select(int band, int item);
    // Saves to the template file (asks for a name when the template has none).
    bool saveTemplate();
    // Closes; asks first whether to save a changed template.
    void reject() override;

private:
    void rebuildFieldList();
    void refreshProperties();
    void applyProperties();
    void addItemOfKind(ItemKind kind);
    void addFieldFromList(QTreeWidgetItem* node);
    void deleteSelection();

    DesignerModel* m_model;
    DesignCanvas* m_canvas;
    QTreeWidget* m_fields;
    QLineEdit* m_text;
    QComboBox* m_dataSet;
    QLineEdit* m_field;
    QLineEdit* m_format;
    QComboBox* m_aggregate;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h, *m_fontSize, *m_bandHeight;
    QCheckBox *m_bold, *m_border;
    QComboBox* m_align;
    QLineEdit* m_bandDataSet;
    QLineEdit* m_groupField;
    int m_band = -1;
    int m_item = -1;
    bool m_saved = false;
    bool m_updating = false;
};

// Draws the bands one under another at a fixed scale and moves and resizes items with the mouse.
class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    DesignCanvas(DesignerModel* model, QWidget* parent);
    static constexpr double Scale = 3.78;   // pixels per mm (96 dpi)
    static constexpr int Caption = 16;      // pixels of band caption above each band
    QSize sizeHint() const override;
    void setSelection(int band, int item);
    // Where a band's area starts on the canvas, in pixels.
    int bandTop(int band) const;

Q_SIGNALS:
    void selected(int band, int item);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    enum class Drag { None, Move, Resize, BandHeight };
    DesignerModel* m_model;
    int m_band = -1, m_item = -1;
    Drag m_drag = Drag::None;
    QPointF m_last;
};

} // namespace kx::printing
