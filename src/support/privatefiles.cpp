#include "support/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kx {

namespace {
constexpr QFileDevice::Permissions kOwnerFile = PrivateFilePermissions;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;
} // namespace

bool makePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return true;
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        return false;
    // Also a folder made earlier with looser rights; one owned by somebody else stays as it is.
    QFile::setPermissions(path, kOwnerFolder);
    return true;
}

bool createPrivateFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
        return QFileInfo::exists(path);
    f.close();
    f.setPermissions(kOwnerFile);
    return true;
}

void makePrivate(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, kOwnerFile);
}

} // namespace kx
