/*
 * Sums one numeric column over every row of a dataset. Each exported function picks the column and
 * whether a pending edit is posted first. A scope object puts the cursor back and turns controls
 * on again, however the loop ends.
 */
#include "app/sums.h"

#include "app/routines.h"
#include "data/dataset.h"

namespace kx {

namespace {

double sumField(DataSet& ds, const QString& fieldName, bool postFirst)
{
    if (!ds.isActive())
        return 0;
    if (postFirst && ds.isEditing())
        ds.post();
    // Restore is built only after disableControls. Its destructor therefore turns controls back on
    // even if fieldByName or asFloat throws part way.
    struct Restore {
        DataSet& ds;
        DataSet::Bookmark mark;
        ~Restore()
        {
            if (mark && ds.bookmarkValid(mark))
                ds.gotoBookmark(mark);
            ds.enableControls();
        }
    };
    ds.disableControls();
    Restore restore{ds, 0};
    // An empty dataset has no row to return to. The mark stays 0 and the destructor skips the
    // jump.
    restore.mark = ds.isEmpty() ? 0 : ds.bookmark();
    double sum = 0;
    ds.first();
    const Field& f = ds.fieldByName(fieldName);
    while (!ds.eof()) {
        sum += f.asFloat();
        ds.next();
    }
    return sum;
}

} // namespace

double SumAmt(DataSet& ds)
{
    return sumField(ds, QStringLiteral("Amt"), false);
}

double SumTaxJin(DataSet& ds)
{
    return sumField(ds, QStringLiteral("taxjin"), true);
}

double SumTaxAmt(DataSet& ds)
{
    return sumField(ds, QStringLiteral("TAXAMT"), true);
}

double SumUnitQty(DataSet& ds)
{
    return sumField(ds, QStringLiteral("UNITQTY"), true);
}

double SumDataSetField4(DataSet& ds, const QString& fieldName)
{
    const double sum = sumField(ds, fieldName, true);
    // Four decimals are kept by scaling to an integer and back: 0.123456 becomes 1234.56, rounds
    // to 1235, then 0.1235.
    return double(RoundHalfAway(sum * 10000)) / 10000;
}

} // namespace kx
