#pragma once
// The About box: the program's version and file date on a borderless picture; a click closes it.
#include <QWidget>

#include <memory>

namespace Ui { class AboutBox; }

namespace kx {

class TAboutBox : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // "版本：" + version + " SQL XP" + file date (" [yyyyMMddHH:mm]").
    static QString versionText(const QString& version, const QString& fileDate);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::unique_ptr<Ui::AboutBox> ui;
};

} // namespace kx
