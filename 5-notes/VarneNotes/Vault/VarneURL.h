#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// A request carried by a "varne://" address: open a note by title or id, the daily note, a
// search, a tag, an export, a vault or the settings.
struct VarneURL {
    enum class Kind { note, noteID, search, tag, exportRequest, vault, daily, settings };
    Kind kind = Kind::daily;
    QString value; // empty for daily and settings

    static inline const QString scheme = u"varne"_qs;
    // The address's first path word for a kind ("note", "noteid", …), and back.
    static QString word(Kind kind);
    static std::optional<Kind> kindNamed(QStringView word);

    static VarneURL note(const QString &title) { return {Kind::note, title}; }
    static VarneURL noteID(const QString &id) { return {Kind::noteID, id}; }
    static VarneURL search(const QString &text) { return {Kind::search, text}; }
    static VarneURL tag(const QString &tag) { return {Kind::tag, tag}; }
    static VarneURL exportRequest(const QString &argument) { return {Kind::exportRequest, argument}; }
    static VarneURL vault(const QString &name) { return {Kind::vault, name}; }
    static VarneURL daily() { return {Kind::daily, {}}; }
    static VarneURL settings() { return {Kind::settings, {}}; }

    // None when the address is not one of the requests.
    static std::optional<VarneURL> from(const QUrl &url);
    QUrl url() const;
    // The address as written, every escape kept ("%2E" included, which QUrl would normalise).
    QString address() const;
    // "Projects/Plan.md" shows as "Plan".
    static QString title(const QString &id);

    // The note a noteid request opens: the id only when it is one of the vault's notes. An id
    // read from an address is never joined to a folder path, so "../x" reaches nothing.
    static std::optional<QString> loadedNoteID(const QString &id, const QStringList &loadedIDs);

    bool operator==(const VarneURL &) const = default;
};

// Which of the items handed to the program opens as the vault: the first plain folder; every
// other item is ignored.
namespace OpenRequestRouter {
enum class Kind { folder, package, file, missing };

struct Action {
    enum class Type { openVault, ignore };
    Type type = Type::ignore;
    QUrl url;
    bool operator==(const Action &) const = default;
};

Kind kind(const QUrl &url);
QList<Action> actions(const QList<QUrl> &urls, const std::function<Kind(const QUrl &)> &kind);
std::optional<QUrl> vaultFolder(const QList<Action> &actions);
bool isSameFolder(const QUrl &folder, const std::optional<QUrl> &other);
} // namespace OpenRequestRouter
