#pragma once
#include "Platform/FontPoints.h"
#include "Platform/Resources.h"

#include <QFile>
#include <QFontDatabase>

// DejaVu Sans registered from the resource bundle (or the build's fonts-dejavu-core folder it
// is copied from), so measurements never rest on the machine's default faces.
inline QString pinnedDejaVu()
{
    static const QString family = [] {
        QString found;
        for (const char *name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            QString path = Resources::path(QStringLiteral("Fonts/") + QLatin1String(name));
            if (path.isEmpty() || !QFile::exists(path))
                path = QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(name);
            const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
            if (found.isEmpty() && !families.isEmpty())
                found = families.first();
        }
        return found;
    }();
    return family;
}

inline QFont dejaVu(double points)
{
    return FontPoints::make(pinnedDejaVu(), points);
}
