#pragma once
// The demo account set's backup, shipped in the data folder beside the creation script.
#include "data/accountset.h"

#include <QDir>
#include <QFileInfo>

namespace kx {

inline QString shippedDemoBackupPath()
{
    return QFileInfo(defaultCreationScriptPath()).dir().filePath(QStringLiteral("../KxErp3000/DATA/TRV5000PRODEMO.kx"));
}

} // namespace kx
