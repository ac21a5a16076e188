#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Markdown/InlineMark.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// The inline formats whose presence over a selection the bars and menus show.
class InlineFormattingKind
{
public:
    enum Value : quint8 { bold, italic, underline, strikethrough, highlight, code, link };

    constexpr InlineFormattingKind(Value value = bold) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static QList<InlineFormattingKind> allCases();
    // Exact, case-sensitive case name.
    static std::optional<InlineFormattingKind> fromRaw(QStringView raw);
    QString rawValue() const;

    // The kind a mark pair formats, compared on both marks; none for any other pair (a link has
    // no mark).
    static std::optional<InlineFormattingKind> fromMark(const InlineMark &mark);

private:
    Value m_value;
};

class FormattingPresence
{
public:
    enum Value : quint8 { off, on, mixed };

    constexpr FormattingPresence(Value value = off) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // "Off", "On", "Mixed", exactly.
    static std::optional<FormattingPresence> fromRaw(QStringView raw);
    QString rawValue() const;

private:
    Value m_value;
};

inline size_t qHash(InlineFormattingKind kind, size_t seed = 0) { return qHash(int(kind.value()), seed); }

// Which inline formats a selection carries, read from the parsed tree, so marks that Markdown
// does not honour (an unmatched "**", marks inside code) never count.
class InlineFormattingSelection
{
public:
    // Every kind off.
    static InlineFormattingSelection empty() { return {}; }

    // The presence of every kind over the selection; a caret looks at the character after it.
    static InlineFormattingSelection read(const QString &text, TextRange selection);

    // The innermost bold, italic, strikethrough or highlight run holding the location (both ends
    // included); none for the other kinds.
    static std::optional<TextRange> run(InlineFormattingKind kind, qsizetype location, const QString &text);

    FormattingPresence operator[](InlineFormattingKind kind) const
    {
        return m_values.value(kind.value(), FormattingPresence::off);
    }

    bool operator==(const InlineFormattingSelection &) const = default;

private:
    QHash<InlineFormattingKind::Value, FormattingPresence::Value> m_values; // only on and mixed are stored
};

void PrintTo(InlineFormattingKind kind, std::ostream *os);
void PrintTo(FormattingPresence presence, std::ostream *os);
