/*
 * Implements the template designer's canvas and dialog. DesignCanvas stacks the bands vertically
 * at Scale pixels per millimetre, each below a Caption-pixel strip, and turns mouse presses and
 * drags into a selection and into model edits. DesignerDialog builds the toolbar, the field tree,
 * the canvas and the property form. A selection travels from the canvas's selected signal into the
 * dialog's own m_band/m_item and then to refreshProperties, which fills the form. Form edits reach
 * applyProperties, which writes only the values that differ into DesignerModel. The model's
 * changed signal makes the canvas resize itself and repaint, so both views follow every edit.
 */
#include "printing/designerdialog.h"

#include "printing/report.h"
#include "support/guard.h"
#include "support/services.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kx::printing {

// --- canvas ------------------------------------------------------------------------------------

DesignCanvas::DesignCanvas(DesignerModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName("designCanvas");
    setMouseTracking(true);
    // The scroll area does not resize the canvas, so the canvas takes its new sizeHint itself
    // whenever the model changes.
    connect(model, &DesignerModel::changed, this, [this] { updateGeometry(); adjustSize(); update(); });
}

// Adds each band's caption strip and its height, truncated to whole pixels, exactly as bandTop and
// paintEvent do. For bands of 20 and 30 mm that is 16+75+16+113 = 220, plus 40 gives 260. The
// result is never below 200. The width is the paper width plus 2 px.
QSize DesignCanvas::sizeHint() const
{
    const auto& t = m_model->layout();
    int h = 0;
    for (const auto& b : t.bands)
        h += Caption + int(b.height * Scale);
    return QSize(int(t.paperSize().width() * Scale) + 2, std::max(h + 40, 200));
}

// Adds the caption and the truncated height of every earlier band, then this band's caption.
// Example: band 0 at 10 mm gives bandTop(0) = 16 and bandTop(1) = 16+37+16 = 69.
int DesignCanvas::bandTop(int band) const
{
    int y = 0;
    for (int i = 0; i < band; ++i)
        y += Caption + int(m_model->layout().bands[i].height * Scale);
    return y + Caption;
}

void DesignCanvas::setSelection(int band, int item)
{
    m_band = band;
    m_item = item;
    update();
}

void DesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const auto& t = m_model->layout();
    // Item x positions count from the left margin, while y positions count from the band's own
    // top.
    const double left = t.page.margins.left() * Scale;
    const int width = int(t.paperSize().width() * Scale);
    for (int b = 0; b < t.bands.size(); ++b) {
        const ReportBand& band = t.bands[b];
        const int top = bandTop(b);
        const int h = int(band.height * Scale);
        // The caption strip of the selected band is drawn blue, the others grey.
        p.fillRect(QRect(0, top - Caption, width, Caption), b == m_band ? QColor(200, 215, 240) : QColor(225, 225, 225));
        p.setPen(Qt::darkGray);
        QString caption = bandKindCaption(band.kind);
        if (!band.dataSet.isEmpty())
            caption += QStringLiteral("：") + band.dataSet;
        if (!band.groupField.isEmpty())
            caption += QStringLiteral("（按 %1 分组）").arg(band.groupField);
        p.drawText(QRect(4, top - Caption, width, Caption), Qt::AlignVCenter, caption);
        // The dashed line marks the band's bottom edge, which mousePressEvent grabs within 3 px to
        // change the band's height.
        p.fillRect(QRect(0, top, width, h), Qt::white);
        p.setPen(QPen(Qt::lightGray, 1, Qt::DashLine));
        p.drawLine(0, top + h, width, top + h);
        for (int i = 0; i < band.items.size(); ++i) {
            const ReportItem& it = band.items[i];
            const QRectF r(left + it.rect.x() * Scale, top + it.rect.y() * Scale, it.rect.width() * Scale, it.rect.height() * Scale);
            p.setPen(QPen(Qt::black, 1));
            switch (it.kind) {
            case ItemKind::Line: p.drawLine(r.topLeft(), r.bottomRight()); break;
            case ItemKind::Frame: p.drawRect(r); break;
            case ItemKind::Image: p.drawRect(r); p.drawText(r, Qt::AlignCenter, QStringLiteral("图片")); break;
            // Text items print their text. Field items and any other kind print "[dataSet.field]",
            // or "[field]" when no data set is set.
            default: {
                if (it.border)
                    p.drawRect(r);
                QFont f(it.font.family);
                f.setPointSizeF(it.font.size);
                f.setBold(it.font.bold);
                p.setFont(f);
                const QString text = it.kind == ItemKind::Text ? it.text
                    : QStringLiteral("[%1%2]").arg(it.dataSet.isEmpty() ? QString() : it.dataSet + ".", it.field);
                p.drawText(r, int(it.align), text);
            }
            }
            // The small square at the bottom-right is the resize handle: a press within 6 px
            // (Manhattan distance) of that corner resizes instead of moving.
            if (b == m_band && i == m_item) {
                p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(-1, -1, 1, 1));
                p.fillRect(QRectF(r.bottomRight() - QPointF(3, 3), QSizeF(6, 6)), Qt::blue);
            }
        }
    }
}

// Bands are tested top to bottom, and a press on a band's bottom edge (±3 px) starts a height drag
// before any item is tested. This also catches the first 3 px of the next band's caption. Items
// are tried from last to first, so the one drawn on top wins. Their hit area is widened by 3 px so
// zero-height lines can be picked. A press on a band but on no item selects just the band. A press
// below every band changes no selection and leaves m_drag at None.
void DesignCanvas::mousePressEvent(QMouseEvent* e)
{
    const auto& t = m_model->layout();
    const double left = t.page.margins.left() * Scale;
    const QPointF pos = e->position();
    m_last = pos;
    m_drag = Drag::None;
    for (int b = 0; b < t.bands.size(); ++b) {
        const int top = bandTop(b);
        const int h = int(t.bands[b].height * Scale);
        if (std::abs(pos.y() - (top + h)) <= 3) {
            m_drag = Drag::BandHeight;
            setSelection(b, -1);
            Q_EMIT selected(b, -1);
            return;
        }
        if (pos.y() < top - Caption || pos.y() > top + h)
            continue;
        for (int i = int(t.bands[b].items.size()) - 1; i >= 0; --i) {
            const QRectF& ir = t.bands[b].items[i].rect;
            const QRectF r(left + ir.x() * Scale, top + ir.y() * Scale, ir.width() * Scale, ir.height() * Scale);
            if (r.adjusted(-3, -3, 3, 3).contains(pos)) {
                m_drag = (pos - r.bottomRight()).manhattanLength() <= 6 ? Drag::Resize : Drag::Move;
                setSelection(b, i);
                Q_EMIT selected(b, i);
                return;
            }
        }
        setSelection(b, -1);
        Q_EMIT selected(b, -1);
        return;
    }
}

// Deltas are taken from the previous move, not from the press, and converted to millimetres: 38 px
// is about 10.05 mm. Only a left-button drag started by mousePressEvent edits anything.
void DesignCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (m_drag == Drag::None || m_band < 0 || !(e->buttons() & Qt::LeftButton))
        return;
    const QPointF d = (e->position() - m_last) / Scale;
    m_last = e->position();
    guarded([&] {
        if (m_drag == Drag::BandHeight) {
            m_model->setBandHeight(m_band, m_model->layout().bands[m_band].height + d.y());
        } else if (m_item >= 0 && m_drag == Drag::Move) {
            m_model->moveItem(m_band, m_item, d.x(), d.y());
        } else if (m_item >= 0) {
            QRectF r = m_model->item(m_band, m_item).rect;
            r.setWidth(std::max(1.0, r.width() + d.x()));
            // Resizing keeps the width at least 1 mm, while the height may reach 0, which lines
            // need.
            r.setHeight(std::max(0.0, r.height() + d.y()));
            m_model->setItemRect(m_band, m_item, r);
        }
    });
    // Emitting after each step lets the dialog refresh the property panel with the dragged values.
    Q_EMIT selected(m_band, m_item);
}

// Releasing ends the drag but keeps the selection.
void DesignCanvas::mouseReleaseEvent(QMouseEvent*) { m_drag = Drag::None; }

// --- dialog ------------------------------------------------------------------------------------

namespace {
// Property spin boxes start at 0, so positions and sizes cannot be typed negative, and they show
// one decimal place.
QDoubleSpinBox* spin(QWidget* parent, const char* name, double max, double step = 0.5)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSingleStep(step);
    return s;
}
} // namespace

DesignerDialog::DesignerDialog(Report* report, QWidget* parent)
    : QDialog(parent), m_model(new DesignerModel(report, this))
{
    setObjectName("ReportDesigner");
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(report->templatePath().isEmpty() ? QStringLiteral("新模板")
                                                                                      : report->templatePath()));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(bar);

    // Creates a toolbar action with a test-visible object name and runs its handler inside
    // guarded. The handler is captured by value, so it outlives this constructor.
    auto act = [&](const char* name, const QString& caption, auto fn) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [fn] { guarded(fn); });
        bar->addAction(a);
        return a;
    };
    act("actionSave", QStringLiteral("保存"), [this] { saveTemplate(); });
    act("actionPreview", QStringLiteral("预览"), [this] { m_model->report()->preview(this); });
    bar->addSeparator();
    auto* bandMenu = new QMenu(this);
    // One menu entry per band kind, in this order. addBand returns the new band's index, which is
    // then selected with no item.
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::ColumnHeader, BandKind::GroupHeader,
                       BandKind::Detail, BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter}) {
        QAction* a = bandMenu->addAction(bandKindCaption(k));
        a->setObjectName("addBand_" + bandKindName(k));
        connect(a, &QAction::triggered, this, [this, k] { guarded([&] { select(m_model->addBand(k), -1); }); });
    }
    auto* addBand = new QToolButton(this);
    addBand->setObjectName("buttonAddBand");
    addBand->setText(QStringLiteral("添加栏"));
    addBand->setMenu(bandMenu);
    addBand->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(addBand);
    act("actionAddText", QStringLiteral("文本"), [this] { addItemOfKind(ItemKind::Text); });
    act("actionAddLine", QStringLiteral("直线"), [this] { addItemOfKind(ItemKind::Line); });
    act("actionAddFrame", QStringLiteral("方框"), [this] { addItemOfKind(ItemKind::Frame); });
    act("actionAddImage", QStringLiteral("图片"), [this] { addItemOfKind(ItemKind::Image); });
    act("actionDelete", QStringLiteral("删除"), [this] { deleteSelection(); });
    bar->addSeparator();
    // Closing goes through reject, so the unsaved-changes question also applies to the toolbar
    // button.
    auto* close = act("actionClose", QStringLiteral("关闭"), [this] { reject(); });
    Q_UNUSED(close);

    auto* split = new QSplitter(this);
    lay->addWidget(split, 1);

    m_fields = new QTreeWidget(split);
    m_fields->setObjectName("fieldList");
    m_fields->setHeaderLabel(QStringLiteral("数据字段（双击放到所选栏）"));
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* n) { guarded([&] { addFieldFromList(n); }); });

    auto* scroll = new QScrollArea(split);
    // The scroll area is not resizable: the canvas keeps the size from its own sizeHint and the
    // area scrolls over it.
    m_canvas = new DesignCanvas(m_model, scroll);
    scroll->setWidget(m_canvas);
    scroll->setWidgetResizable(false);
    m_canvas->adjustSize();
    // The canvas has already updated its own selection before it emits, so only the dialog's copy
    // and the form need updating here.
    connect(m_canvas, &DesignCanvas::selected, this, [this](int b, int i) {
        m_band = b;
        m_item = i;
        refreshProperties();
    });

    auto* props = new QWidget(split);
    auto* form = new QFormLayout(props);
    m_bandHeight = spin(props, "spinBandHeight", 400);
    m_bandDataSet = new QLineEdit(props);
    m_bandDataSet->setObjectName("editBandDataSet");
    m_groupField = new QLineEdit(props);
    m_groupField->setObjectName("editGroupField");
    m_text = new QLineEdit(props);
    m_text->setObjectName("editText");
    m_dataSet = new QComboBox(props);
    m_dataSet->setObjectName("comboDataSet");
    m_dataSet->setEditable(true);
    m_field = new QLineEdit(props);
    m_field->setObjectName("editField");
    m_format = new QLineEdit(props);
    m_format->setObjectName("editFormat");
    m_aggregate = new QComboBox(props);
    m_aggregate->setObjectName("comboAggregate");
    // The item data is what the model stores: an empty string for none, "sum" for a total.
    // applyProperties compares currentData, not the caption.
    m_aggregate->addItem(QStringLiteral("（无）"), QString());
    m_aggregate->addItem(QStringLiteral("合计"), QStringLiteral("sum"));
    m_x = spin(props, "spinX", 1000);
    m_y = spin(props, "spinY", 1000);
    m_w = spin(props, "spinW", 1000);
    m_h = spin(props, "spinH", 1000);
    m_fontSize = spin(props, "spinFontSize", 72);
    m_bold = new QCheckBox(QStringLiteral("粗体"), props);
    m_bold->setObjectName("checkBold");
    m_border = new QCheckBox(QStringLiteral("边框"), props);
    m_border->setObjectName("checkBorder");
    m_align = new QComboBox(props);
    m_align->setObjectName("comboAlign");
    // Each entry adds vertical centring. refreshProperties and applyProperties look only at the
    // horizontal bits.
    m_align->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft | Qt::AlignVCenter));
    m_align->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter | Qt::AlignVCenter));
    m_align->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight | Qt::AlignVCenter));
    form->addRow(QStringLiteral("栏高(毫米)"), m_bandHeight);
    form->addRow(QStringLiteral("栏数据集"), m_bandDataSet);
    form->addRow(QStringLiteral("分组字段"), m_groupField);
    form->addRow(QStringLiteral("文本"), m_text);
    form->addRow(QStringLiteral("数据集"), m_dataSet);
    form->addRow(QStringLiteral("字段"), m_field);
    form->addRow(QStringLiteral("显示格式"), m_format);
    form->addRow(QStringLiteral("统计"), m_aggregate);
    form->addRow(QStringLiteral("左(毫米)"), m_x);
    form->addRow(QStringLiteral("上(毫米)"), m_y);
    form->addRow(QStringLiteral("宽(毫米)"), m_w);
    form->addRow(QStringLiteral("高(毫米)"), m_h);
    form->addRow(QStringLiteral("字号"), m_fontSize);
    form->addRow(QString(), m_bold);
    form->addRow(QString(), m_border);
    form->addRow(QStringLiteral("对齐"), m_align);

    // Line edits apply on editingFinished, not on every keystroke. Spin boxes, check boxes and
    // combos apply on each change. refreshProperties sets m_updating so that filling the form does
    // not write back.
    for (QLineEdit* e : {m_text, m_field, m_format, m_bandDataSet, m_groupField})
        connect(e, &QLineEdit::editingFinished, this, [this] { guarded([&] { applyProperties(); }); });
    for (QDoubleSpinBox* s : {m_x, m_y, m_w, m_h, m_fontSize, m_bandHeight})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { guarded([&] { applyProperties(); }); });
    for (QCheckBox* c : {m_bold, m_border})
        connect(c, &QCheckBox::toggled, this, [this] { guarded([&] { applyProperties(); }); });
    for (QComboBox* c : {m_align, m_aggregate, m_dataSet})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { applyProperties(); }); });

    // Index 1 is the scroll area, so the canvas takes the extra width.
    split->setStretchFactor(1, 1);
    // The field list, the whole width of the page and the properties side by side take the whole screen
    // (1200 × 800 was taller than a 1280 × 800 screen leaves a window, and the page scrolled sideways).
    resize(1200, 760);
    setWindowState(windowState() | Qt::WindowMaximized);
    // The data-set combo must hold its names before the first selection fills the form.
    rebuildFieldList();
    // Starts with the first band selected, or nothing when the template has no bands.
    select(m_model->layout().bands.isEmpty() ? -1 : 0, -1);
}

// The combo's leading empty entry means no data set. In the tree only the child nodes are fields;
// addFieldFromList ignores the top-level data-set nodes.
void DesignerDialog::rebuildFieldList()
{
    m_fields->clear();
    m_dataSet->clear();
    m_dataSet->addItem(QString());
    for (const QString& ds : m_model->dataSets()) {
        auto* top = new QTreeWidgetItem(m_fields, {ds});
        m_dataSet->addItem(ds);
        for (const QString& f : m_model->fields(ds))
            new QTreeWidgetItem(top, {f});
        top->setExpanded(true);
    }
}

void DesignerDialog::select(int band, int item)
{
    m_band = band;
    m_item = item;
    m_canvas->setSelection(band, item);
    refreshProperties();
}

// The indexes are checked against the model because the selection may point past a removed band or
// item. Disabled controls keep their last values, and applyProperties reads only the controls of a
// valid selection.
void DesignerDialog::refreshProperties()
{
    m_updating = true;
    const bool hasBand = m_band >= 0 && m_band < m_model->layout().bands.size();
    const bool hasItem = hasBand && m_item >= 0 && m_item < m_model->layout().bands[m_band].items.size();
    for (QWidget* w : std::initializer_list<QWidget*>{m_bandHeight, m_bandDataSet, m_groupField})
        w->setEnabled(hasBand);
    for (QWidget* w : std::initializer_list<QWidget*>{m_text, m_dataSet, m_field, m_format, m_aggregate, m_x, m_y, m_w,
                                                       m_h, m_fontSize, m_bold, m_border, m_align})
        w->setEnabled(hasItem);
    if (hasBand) {
        const ReportBand& b = m_model->layout().bands[m_band];
        m_bandHeight->setValue(b.height);
        m_bandDataSet->setText(b.dataSet);
        m_groupField->setText(b.groupField);
    }
    if (hasItem) {
        const ReportItem& it = m_model->layout().bands[m_band].items[m_item];
        m_text->setText(it.text);
        m_dataSet->setCurrentText(it.dataSet);
        m_field->setText(it.field);
        m_format->setText(it.format);
        // findData gives -1 for an aggregate not in the list, which falls back to "（无）".
        m_aggregate->setCurrentIndex(std::max(0, m_aggregate->findData(it.aggregate)));
        m_x->setValue(it.rect.x());
        m_y->setValue(it.rect.y());
        m_w->setValue(it.rect.width());
        m_h->setValue(it.rect.height());
        m_fontSize->setValue(it.font.size);
        m_bold->setChecked(it.font.bold);
        m_border->setChecked(it.border);
        // Right is tested first, then centre, otherwise left: AlignHCenter|AlignVCenter maps to
        // index 1.
        const int h = int(it.align & Qt::AlignHorizontal_Mask);
        m_align->setCurrentIndex(h & Qt::AlignRight ? 2 : h & Qt::AlignHCenter ? 1 : 0);
    }
    m_updating = false;
}

// Band values are applied whether or not an item is selected. Each value is compared first, so
// unchanged controls cause no model call.
void DesignerDialog::applyProperties()
{
    if (m_updating || m_band < 0 || m_band >= m_model->layout().bands.size())
        return;
    const ReportBand& b = m_model->layout().bands[m_band];
    if (b.height != m_bandHeight->value())
        m_model->setBandHeight(m_band, m_bandHeight->value());
    if (b.dataSet != m_bandDataSet->text())
        m_model->setBandDataSet(m_band, m_bandDataSet->text());
    if (b.groupField != m_groupField->text())
        m_model->setGroupField(m_band, m_groupField->text());
    if (m_item < 0 || m_item >= b.items.size())
        return;
    // A copy, so every comparison below is against the item as it was before this call's edits.
    const ReportItem it = b.items[m_item];
    if (it.text != m_text->text())
        m_model->setText(m_band, m_item, m_text->text());
    // Data set and field apply to Field items only. Both are assigned together when either one
    // differs.
    if (it.kind == ItemKind::Field && (it.field != m_field->text() || it.dataSet != m_dataSet->currentText())) {
        m_model->item(m_band, m_item).dataSet = m_dataSet->currentText();
        m_model->item(m_band, m_item).field = m_field->text();
        m_model->setFormat(m_band, m_item, it.format);
    }
    if (it.format != m_format->text())
        m_model->setFormat(m_band, m_item, m_format->text());
    if (it.aggregate != m_aggregate->currentData().toString())
        m_model->setAggregate(m_band, m_item, m_aggregate->currentData().toString());
    const QRectF r(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    if (it.rect != r)
        m_model->setItemRect(m_band, m_item, r);
    // Only the size and the bold flag come from the form; the font family stays as the item has
    // it.
    ItemFont f = it.font;
    f.size = m_fontSize->value();
    f.bold = m_bold->isChecked();
    if (!(f == it.font))
        m_model->setFont(m_band, m_item, f);
    if (it.border != m_border->isChecked())
        m_model->setBorder(m_band, m_item, m_border->isChecked());
    const Qt::Alignment a = Qt::Alignment(m_align->currentData().toInt());
    // The vertical part is ignored because the combo always adds AlignVCenter.
    if ((it.align & Qt::AlignHorizontal_Mask) != (a & Qt::AlignHorizontal_Mask))
        m_model->setAlign(m_band, m_item, a);
}

// With no band selected, a page-header band is added first. Lines start 60 mm wide and 0 high;
// other kinds start 30×6 mm at (2, 1) mm.
void DesignerDialog::addItemOfKind(ItemKind kind)
{
    if (m_band < 0)
        m_band = m_model->addBand(BandKind::PageHeader);
    const double h = kind == ItemKind::Line ? 0.0 : 6.0;
    const int i = m_model->addItem(m_band, kind, QRectF(2, 1, kind == ItemKind::Line ? 60 : 30, h));
    // Cancelling the file choice, or a file that cannot be opened, leaves the image item without
    // image data.
    if (kind == ItemKind::Image) {
        const QString path = Services::files().openFile(QStringLiteral("选择图片"), QString(),
                                                        QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        if (!path.isEmpty()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                m_model->setImage(m_band, i, f.readAll());
        }
    }
    select(m_band, i);
}

// Top-level nodes are data sets, not fields, and are skipped. With no band selected, a detail band
// is added to hold the field.
void DesignerDialog::addFieldFromList(QTreeWidgetItem* node)
{
    if (!node || !node->parent())
        return;
    if (m_band < 0)
        m_band = m_model->addBand(BandKind::Detail);
    // The parent node's text is the data set and the node's text the field; the item starts 30×5
    // mm at (2, 0.5) mm.
    const int i = m_model->addField(m_band, node->parent()->text(0), node->text(0), QRectF(2, 0.5, 30, 5));
    select(m_band, i);
}

void DesignerDialog::deleteSelection()
{
    if (m_band < 0)
        return;
    // Deleting an item keeps its band selected. Deleting a band selects the first remaining band,
    // or nothing.
    if (m_item >= 0) {
        m_model->removeItem(m_band, m_item);
        select(m_band, -1);
    } else {
        m_model->removeBand(m_band);
        select(m_model->layout().bands.isEmpty() ? -1 : 0, -1);
    }
}

bool DesignerDialog::saveTemplate()
{
    // Saves to the report's own template path. Only when it has none does it ask, suggesting
    // 报表.apt; cancelling there returns false without saving.
    QString path = m_model->report()->templatePath();
    if (path.isEmpty()) {
        path = Services::files().saveFile(QStringLiteral("保存打印模板"), QStringLiteral("报表.apt"),
                                          QStringLiteral("打印模板 (*.apt)"));
        if (path.isEmpty())
            return false;
    }
    m_model->save(path);
    m_saved = true;
    return true;
}

void DesignerDialog::reject()
{
    // Asks only when the model reports changes, with Yes as the default. Cancel keeps the dialog
    // open, No closes without saving, and Yes saves first; a false result from guarded keeps the
    // dialog open.
    if (m_model->isModified()) {
        const BoxAnswer a = Services::messages().show({QStringLiteral("打印模板已经修改，是否保存？"), windowTitle(),
                                                       BoxIcon::Question, BoxButtons::YesNoCancel, BoxAnswer::Yes});
        if (a == BoxAnswer::Cancel)
            return;
        if (a == BoxAnswer::Yes && !guarded([&] { saveTemplate(); }))
            return;
    }
    QDialog::reject();
}

} // namespace kx::printing
