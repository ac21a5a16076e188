/*
 * Answers the desktop's search over D-Bus from the items SpotlightIndexer holds, and opens a
 * chosen note or search through xdg-open. The serve function registers the service and runs the
 * event loop; the slots are then called from the bus. A single-shot timer is the state they share:
 * each call starts it again, and when it runs out the application quits, which ends serve.
 */
#include "VarneSearchProvider.h"

#include "VarneCommand.h"
#include "VarneNotes/Vault/VarneURL.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>
#include <QProcess>
#include <QSet>

// Needs the application object to exist already, since the timer is connected to its quit slot.
VarneSearchProvider::VarneSearchProvider(QObject *parent, int idleSeconds) : QDBusAbstractAdaptor(parent)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleSeconds * 1000);
    connect(&m_idle, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    m_idle.start();
}

int VarneSearchProvider::serve(int idleSeconds)
{
    // Without this registration Qt could not put the reply of GetResultMetas, a list of maps, on
    // the bus.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return VarneOutput::fail(u"no session bus"_qs);
    QObject root;
    // Owned by root as its child, so it is deleted with it. Registering root exports its adaptors,
    // so this must come first.
    new VarneSearchProvider(&root, idleSeconds);
    if (!bus.registerObject(objectPath, &root))
        return VarneOutput::fail(u"cannot register "_qs + objectPath);
    // The name is taken last, so that whoever sees it on the bus finds the object already there.
    if (!bus.registerService(busName))
        return VarneOutput::fail(u"cannot own "_qs + busName + u": "_qs + bus.lastError().message());
    return QCoreApplication::exec();
}

QStringList VarneSearchProvider::GetInitialResultSet(const QStringList &terms)
{
    m_idle.start();
    return SpotlightIndexer::matching(SpotlightIndexer::items(), terms);
}

QStringList VarneSearchProvider::GetSubsearchResultSet(const QStringList &previousResults, const QStringList &terms)
{
    m_idle.start();
    // The search runs afresh over all items and is then cut down to the earlier results, in the
    // order of the new search.
    const QSet<QString> previous(previousResults.begin(), previousResults.end());
    QStringList narrowed;
    for (const QString &identifier : SpotlightIndexer::matching(SpotlightIndexer::items(), terms)) {
        if (previous.contains(identifier))
            narrowed.append(identifier);
    }
    return narrowed;
}

QList<QVariantMap> VarneSearchProvider::GetResultMetas(const QStringList &identifiers)
{
    m_idle.start();
    QHash<QString, SpotlightIndexer::Item> byIdentifier;
    for (const SpotlightIndexer::Item &item : SpotlightIndexer::items())
        byIdentifier.insert(item.identifier, item);
    QList<QVariantMap> metas;
    for (const QString &identifier : identifiers) {
        const auto found = byIdentifier.constFind(identifier);
        // An identifier no longer among the items is skipped, so the answer can be shorter than
        // the question.
        if (found == byIdentifier.constEnd())
            continue;
        metas.append({{u"id"_qs, identifier}, {u"name"_qs, found->title}, {u"description"_qs, found->description}});
    }
    return metas;
}

void VarneSearchProvider::ActivateResult(const QString &identifier, const QStringList &, uint)
{
    m_idle.start();
    // Only our own addresses are handed on, to whatever handles the "varne" scheme.
    if (VarneURL::from(QUrl(identifier, QUrl::StrictMode)))
        QProcess::startDetached(u"xdg-open"_qs, {identifier});
}

void VarneSearchProvider::LaunchSearch(const QStringList &terms, uint)
{
    m_idle.start();
    QProcess::startDetached(u"xdg-open"_qs, {VarneURL::search(terms.join(u' ')).address()});
}
