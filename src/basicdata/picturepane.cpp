/*
 * Shows the JPEG blobs of one record, one label per blob column, placed in tabs when there are
 * several columns. Import, export and delete buttons are added unless the spec is view only. The
 * owner calls setRecord with the connection, the record key and the editing flag; the pane then
 * reads only the current tab's column for that key and shows it scaled into 360×260. Import and
 * delete write that column directly with UPDATE and then redisplay. Export writes the stored bytes
 * to a file as they are, and applyRights sets the visibility of each button from a right.
 */
#include "basicdata/picturepane.h"

#include "app/accountsettings.h"
#include "app/global.h"
#include "app/listexport.h"
#include "basicdata/masterrules.h"
#include "data/connection.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"
#include "support/services.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

// Used where an action cannot go on: the warning is shown before abortSilently is called.
void refuse(const QString& text)
{
    Global().AccessDialog.ShowWarning(text);
    abortSilently();
}

} // namespace

PicturePane::PicturePane(const Spec& spec, QWidget* parent) : QWidget(parent), m_spec(spec)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // Labels are appended to m_images in creation order, so m_images[i] shows columns[i]. Their
    // object names count from 1 (cxDBImage1, cxDBImage2 and so on).
    const auto image = [this](QWidget* owner, int i) {
        auto* l = new QLabel(owner);
        l->setObjectName(QStringLiteral("cxDBImage%1").arg(i + 1));
        l->setMinimumSize(360, 260);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::StyledPanel);
        m_images << l;
        return l;
    };
    // Tabs are made only for two or more columns. A single picture sits directly in the pane, and
    // current() then reports 0.
    if (spec.columns.size() > 1) {
        m_tabs = new QTabWidget(this);
        m_tabs->setObjectName(QStringLiteral("PageControl2"));
        for (int i = 0; i < spec.columns.size(); ++i)
            m_tabs->addTab(image(m_tabs, i), spec.captions.value(i));
        box->addWidget(m_tabs);
        // Switching tabs rereads the data, because only the visible picture is ever loaded.
        connect(m_tabs, &QTabWidget::currentChanged, this, [this] { guarded([this] { show(); }); });
    } else {
        box->addWidget(image(this, 0));
    }
    // A view-only pane gets no buttons, so applyRights finds none to change.
    if (spec.viewOnly)
        return;
    auto* row = new QHBoxLayout;
    auto* note = new QLabel(QStringLiteral("标准尺寸：360*260"), this);
    note->setObjectName(QStringLiteral("Label30"));
    row->addWidget(note);
    const auto button = [&](const char* name, const QString& text, void (PicturePane::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // The member-function pointer lets one helper connect each button to its own handler, run
        // through guarded.
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        row->addWidget(b);
    };
    button("Button1", QStringLiteral("导入"), &PicturePane::importPicture);
    button("Button3", QStringLiteral("导出"), &PicturePane::exportPicture);
    button("Button2", QStringLiteral("删除"), &PicturePane::deletePicture);
    box->addLayout(row);
}

void PicturePane::applyRights(Connection& c, const QString& userId)
{
    // Object names are paired with their rights. A button that findChild cannot find is skipped.
    const QPair<const char*, QString> rights[] = {
        {"Button1", m_spec.importRight}, {"Button3", m_spec.exportRight}, {"Button2", m_spec.deleteRight}};
    for (const auto& [name, right] : rights)
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name)))
            b->setVisible(HasRight(c, userId, right));
}

// Storing the record redisplays at once. An empty key leaves every label cleared.
void PicturePane::setRecord(Connection* c, const QString& key, bool editing)
{
    m_c = c;
    m_key = key;
    m_editing = editing;
    show();
}

int PicturePane::current() const { return m_tabs ? m_tabs->currentIndex() : 0; }

void PicturePane::setCurrent(int index)
{
    if (m_tabs)
        m_tabs->setCurrentIndex(index);
}

QByteArray PicturePane::bytes(int index) const
{
    // Returns an empty array when there is no connection, no key, or an index outside columns.
    // Otherwise it reads one blob by key, with only the key bound as a parameter.
    if (!m_c || m_key.isEmpty() || index < 0 || index >= m_spec.columns.size())
        return {};
    return m_c
        ->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(m_spec.columns[index], m_spec.table, m_spec.keyColumn),
                 {m_key})
        .toByteArray();
}

void PicturePane::show()
{
    // Every label is cleared first, so a record without a picture does not keep the previous
    // record's.
    for (QLabel* l : std::as_const(m_images))
        l->clear();
    // Only the picture shown is read, for the record shown.
    const int i = current();
    if (i < 0 || m_key.isEmpty())
        return;
    const QByteArray stored = bytes(i);
    if (stored.isEmpty())
        return;
    // A stored picture that cannot be shown (damaged, or too large) says why in its place.
    QString reason;
    const QImage img = DecodeJpeg(stored, &reason);
    // When decoding fails, DecodeJpeg's reason text takes the picture's place. A decoded image is
    // scaled to fit 360×260 keeping its shape, so 720×260 becomes 360×130.
    if (img.isNull())
        m_images[i]->setText(reason);
    else
        m_images[i]->setPixmap(QPixmap::fromImage(img.scaled(360, 260, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PicturePane::importPicture()
{
    // Nothing happens in a view-only pane, without a connection or key, or while the record is
    // being edited.
    if (m_spec.viewOnly || !m_c || m_key.isEmpty() || m_editing)
        return;
    const QString file = Services::files().openFile(QStringLiteral("导入图片"), QString(), QStringLiteral("JPEG图片 (*.jpg *.jpeg)"));
    if (file.isEmpty())
        return;
    QByteArray data;
    QString reason;
    if (!ReadPictureFile(file, &data, &reason))
        refuse(reason);
    // The bytes from ReadPictureFile go into the current tab's column, and show() then reads them
    // back from the table.
    m_c->exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(m_spec.table, m_spec.columns[current()], m_spec.keyColumn),
              {data, m_key});
    show();
}

void PicturePane::deletePicture()
{
    // Delete also needs a picture stored in the current column. After a yes, that column is set to
    // NULL.
    if (m_spec.viewOnly || !m_c || m_key.isEmpty() || m_editing || bytes(current()).isEmpty())
        return;
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("确定要删除图象？"), appTitle()))
        return;
    m_c->exec(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3 = ?").arg(m_spec.table, m_spec.columns[current()], m_spec.keyColumn),
              {m_key});
    show();
}

void PicturePane::exportPicture()
{
    const QByteArray data = bytes(current());
    if (data.isEmpty())
        return;
    QString file = Services::files().saveFile(QStringLiteral("导出图片"), QString(), QStringLiteral("JPEG图片 (*.jpg)"));
    if (file.isEmpty())
        return;
    // A name typed without any dot gets .jpg appended, e.g. "photo" becomes "photo.jpg".
    if (!file.contains(QLatin1Char('.')))
        file += QStringLiteral(".jpg");
    if (QFile::exists(file) && !confirmReplace(file))
        return;
    QFile out(file);
    // Failing to open the file and writing fewer bytes than the blob holds are both reported as a
    // failure to write.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        refuse(QStringLiteral("不能写入文件：") + file);
}

} // namespace kx
