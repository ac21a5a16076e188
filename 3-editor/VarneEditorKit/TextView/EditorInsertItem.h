#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The things the editor's menus can insert: links, pictures, footnotes, tables, callouts,
// dividers, equations, diagrams, note embeds, query blocks, tags, today's date and definitions.
// Templates mark the caret's place with their first "|".
class EditorInsertItem
{
public:
    enum Value : quint8 {
        link, noteLink, imageOrFile, footnote,
        table, callout, divider, equation, diagram,
        embedNote, query, tag, todaysDate, definition,
    };
    constexpr EditorInsertItem(Value value = link) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // Declaration order.
    static QList<EditorInsertItem> allCases();
    // Three menu groups: links and notes, blocks, the rest.
    static QList<QList<EditorInsertItem>> groups();
    // Exact, case-sensitive.
    static std::optional<EditorInsertItem> fromRaw(QStringView raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    QString symbol() const;
    // The text inserted for the item; none when the caller carries the item out itself.
    std::optional<QString> insertionTemplate() const;
    // The insertion stands apart from the text before it.
    bool isBlock() const;
    // Only meaningful inside a notes vault; this application has none.
    bool vaultOnly() const;

    struct Placement
    {
        QString text;
        qsizetype caretOffset = 0; // UTF-16 units from the start of `text`
        bool operator==(const Placement &) const = default;
    };

    // "> [!kind] Kind" and a second quote line with the caret.
    static QString calloutTemplate(const QString &kind);
    static QString tagTemplate(const QString &tag);
    // The day in the system's time zone as yyyy-MM-dd, Gregorian and Western digits, caret after.
    static QString todayTemplate(const QDateTime &date = QDateTime::currentDateTime());
    // The template without its first "|", and where that mark stood (the end when there is none).
    static Placement parse(const QString &templ);
    // The text to put at `location` of `text` and the caret offset from `location` after it; a
    // block gets the line breaks that separate it from the text before it.
    static Placement placed(const QString &templ, qsizetype location, const QString &text, bool isBlock);

private:
    Value m_value;
};
