#pragma once

#include "VarneNotes/Vault/VarneNote.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace VaultTest {
// Writes the bytes at root/relative, making the folders on the way.
inline QString write(const QString &root, const QString &relative, const QByteArray &bytes = {})
{
    const QString path = root + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets a file's modification time, in seconds since 1970.
inline void setModified(const QString &path, qint64 seconds)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), QFileDevice::FileModificationTime));
}
// A note read from its text, at /vault/path.
inline VarneNote note(const QString &path, const QString &text = {})
{
    return VarneNote::parsing(text, path, QStringLiteral("/vault/") + path);
}
} // namespace VaultTest
