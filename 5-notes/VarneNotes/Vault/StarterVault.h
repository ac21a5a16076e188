#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The notes and the board a new user's first vault starts with. Writing them into a folder is
// the caller's work.
namespace StarterVault {

// The desktop program (on this computer, with its key names) or the phone program; their texts
// differ only where they name gestures and shortcuts.
enum class Device { mac, phone };

struct Note {
    QString title;
    QString body; // the whole file text, front matter included

    QString filename() const { return title + QStringLiteral(".md"); }
    bool operator==(const Note &) const = default;
};

inline const QString firstNote = QStringLiteral("Start Here");
inline const QString boardFilename = QStringLiteral("Example Board.canvas");

// "Start Here", "Linking Notes", "Daily Notes", "Tags and Properties", in this order.
QList<Note> notes(Device device);
// The example board as JSON Canvas text.
QString board(Device device);
// The text between each "[[" and the next "]]", as written (alias and heading included).
QStringList linkTargets(QStringView text);

} // namespace StarterVault
