#pragma once
// The goods window "货品档案资料": goods with their units and prices, five pictures, copy to the next
// goods, the category tree and bar-code labels of the list.
#include "basicdata/masterform.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kx {

class Grid;

class TFormGOODS : public TFormClientGongGoods {
    Q_OBJECT
public:
    explicit TFormGOODS(QWidget* parent = nullptr);
    ~TFormGOODS() override;

    DataSet* unitDataSet() const { return m_units; }
    Grid* unitGrid() const { return m_unitGrid; }

    // Units grid: 修改当前记录 (the row takes typing), 保存当前记录, a new unit row and removing the
    // current one.
    void Button6Click();
    void Button7Click();
    void ButtonAddUnitClick();
    void ButtonDeleteUnitClick();

    // Pictures of the shown picture tab (0..4): 导入, 删除, 导出.
    int currentPicture() const;
    void setCurrentPicture(int index);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    QByteArray pictureBytes(int index) const;

    // Bar-code labels of the list, style one or two; the two design buttons open the designer.
    void ButtonPrint1Click();
    void ButtonPrint2Click();
    void ButtonPrintEdit1Click();
    void ButtonPrintEdit2Click();

protected:
    void newRecord(DataSet& ds) override;
    void extraChecks(DataSet& ds) override;
    void afterSave(Connection& c, DataSet& ds) override;
    void recordLoaded() override;
    void recordStateChanged(bool editing) override;
    void formShow() override;
    void leaveRecord() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyBaseUnitRule();
    void buildUnits(QWidget* page);
    void buildPictures(QWidget* page);
    void showPictures();
    void printLabels(int style, bool design);
    QString goodsId() const;

    DataSet* m_units = nullptr;
    Grid* m_unitGrid = nullptr;
    QCheckBox* m_copy = nullptr;
    class PicturePane* m_pictures = nullptr;
    QString m_lastCategory;
    QVariantMap m_copied;
    QStringList m_unitNames;
};

} // namespace kx
