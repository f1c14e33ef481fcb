#pragma once
// The JPEG pictures of a record (five of a goods, the photo of an employee): shown one at a time, read
// for the record shown only, imported, exported and deleted byte for byte; each button shown by a right.
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTabWidget;

namespace kx {

class Connection;

class PicturePane : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        QString table, keyColumn;
        QStringList columns;   // blob columns, one picture each
        QStringList captions;  // their tab captions (one picture: no tabs)
        QString importRight, exportRight, deleteRight;
        bool viewOnly = false;   // shown only: no import, export or delete buttons
    };
    PicturePane(const Spec& spec, QWidget* parent = nullptr);

    // The record shown; pictures change only while it is not being edited.
    void setRecord(Connection* c, const QString& key, bool editing);
    void applyRights(Connection& c, const QString& userId);
    int current() const;
    void setCurrent(int index);
    QByteArray bytes(int index) const;

    // 导入, 删除, 导出 on the picture shown.
    void importPicture();
    void deletePicture();
    void exportPicture();

private:
    void show();

    Spec m_spec;
    Connection* m_c = nullptr;
    QString m_key;
    bool m_editing = false;
    QTabWidget* m_tabs = nullptr;
    QList<QLabel*> m_images;
};

} // namespace kx
