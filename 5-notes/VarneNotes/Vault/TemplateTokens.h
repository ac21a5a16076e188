#pragma once

#include "Platform/DateFormat.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The placeholders of templates, capture formats and new notes: dates and times written in the
// user's locale and the context's calendar, the note's title, folder and path, and answers to
// prompts.
namespace TemplateTokens {

struct Context {
    QString title;
    QDateTime now;
    QString folder; // "" at the top of the vault
    QString path;   // with its extension
    QMap<QString, QString> answers;
    DateCalendar calendar;
    // The locale that names months and weekdays; the user's when empty.
    QString locale;
};

struct Prompt {
    QString label; // trimmed of spaces and tabs, case kept
    QString token; // as written, braces included
    bool operator==(const Prompt &) const = default;
};

inline const QString cursorToken = QStringLiteral("{{cursor}}");

QString apply(const QString &text, const Context &context);
// Why the answers cannot fill the template: an answer with a line break for a prompt in the
// front matter (apply() would write it as one line). None when they can.
std::optional<QString> answerProblem(const QString &text, const QMap<QString, QString> &answers);
// One prompt per label, letter case ignored, in order of first appearance.
QList<Prompt> prompts(const QString &text);

struct CursorSplit {
    QString text;
    std::optional<qsizetype> offset; // in user-perceived characters
    bool operator==(const CursorSplit &) const = default;
};
CursorSplit splitCursor(const QString &text);

// The text of a new note: the template filled for the note at folder/title.md, in the user's
// calendar.
QString newNote(const QString &templateText, const QString &title, const QString &folder,
                const QMap<QString, QString> &answers, const QDateTime &now);

} // namespace TemplateTokens
