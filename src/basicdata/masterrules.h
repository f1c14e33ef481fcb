#pragma once
// Rules the master-data windows share with the import and the bills: the goods' base-unit row and the
// types of its other units, the question whether a goods or a party is used anywhere, and the JPEG
// pictures kept byte for byte in the goods and employee rows.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace kx {

class Connection;

// The goods keeps exactly one unit row of type 1, named as GOODS.UNIT, with rate 1: added (key from the
// "GOODSUNIT" sequence) when missing, renamed when the goods' unit changed. Runs inside the caller's save.
void EnsureBaseUnit(Connection& c, const QString& goodsId, const QString& unitName);
// The type a new unit row of the goods gets: one more than the largest (2 when only the base unit exists).
int NextUnitType(Connection& c, const QString& goodsId);

// True when a bill, a ledger row or an opening stock names the goods (GOODSID) or the party (CLIENTID,
// VENDORID, EMPID): such a record cannot be deleted.
bool IsReferenced(Connection& c, const QString& column, const QString& id);

// A field as the window names it in a message: its label without the blanks that space the letters
// ("备     注") and without the closing colon ("货品编号：").
QString FieldCaption(const QString& label);

// Pictures: a JPEG of at most this many bytes is stored as it is.
constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;
// A JPEG whose header claims more pixels than this is refused before anything is decoded: a file of a
// few hundred bytes can claim 65500 × 65500.
constexpr qint64 kMaxPicturePixels = 50'000'000;
// Decodes a JPEG through libjpeg (grey, colour and CMYK pictures, shown as RGB); a null image for
// anything that is not a whole, readable JPEG of at most kMaxPicturePixels, with the reason for the
// operator in *reason when given. The import and the picture pane both decode through it.
QImage DecodeJpeg(const QByteArray& bytes, QString* reason = nullptr);
// Reads a picture file for storing; on refusal returns false with the reason for the operator.
bool ReadPictureFile(const QString& fileName, QByteArray* bytes, QString* reason);

} // namespace kx
