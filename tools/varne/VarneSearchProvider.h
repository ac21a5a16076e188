#pragma once

#include "VarneNotes/Vault/SpotlightIndexer.h"

#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

// The desktop's search asks this service (GNOME Shell's search-provider interface on the
// session bus) for the notes indexed by `varne system-index`.
class VarneSearchProvider : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")

public:
    static inline const QString busName = u"app.quiv.varne.SearchProvider"_qs;
    static inline const QString objectPath = u"/app/quiv/varne/SearchProvider"_qs;

    VarneSearchProvider(QObject *parent, int idleSeconds);

    // Serves until idle for the given time; answers the exit status.
    static int serve(int idleSeconds);

public slots:
    QStringList GetInitialResultSet(const QStringList &terms);
    QStringList GetSubsearchResultSet(const QStringList &previousResults, const QStringList &terms);
    QList<QVariantMap> GetResultMetas(const QStringList &identifiers);
    void ActivateResult(const QString &identifier, const QStringList &terms, uint timestamp);
    void LaunchSearch(const QStringList &terms, uint timestamp);

private:
    QTimer m_idle;
};
