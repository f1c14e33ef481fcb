#pragma once
// Files that hold the books or password hashes (account sets, the registry, the link store, backups)
// and the folders they live in are kept from other local users, whatever the umask.
#include <QFileDevice>
#include <QString>

namespace kx {

// The rights of such a file: read and write for its owner (0600).
inline constexpr QFileDevice::Permissions PrivateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the folder (and missing parents) when needed and makes it 0700. False when it cannot be made.
bool makePrivateFolder(const QString& path);
// Creates an empty file readable and writable by its owner only (0600) when it does not exist yet.
// False when it cannot be created.
bool createPrivateFile(const QString& path);
// Makes an existing file 0600.
void makePrivate(const QString& path);

} // namespace kx
