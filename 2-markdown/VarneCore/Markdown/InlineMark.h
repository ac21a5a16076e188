#pragma once

#include <QString>

#include <iosfwd>

// A pair of marks that wrap a run of text.
struct InlineMark {
    QString opening;
    QString closing;

    InlineMark(QString opening, QString closing) : opening(std::move(opening)), closing(std::move(closing)) {}
    explicit InlineMark(const QString &both) : opening(both), closing(both) {}

    static const InlineMark bold;          // ** **
    static const InlineMark italic;        // * *
    static const InlineMark underline;     // <u> </u>
    static const InlineMark strikethrough; // ~~ ~~
    static const InlineMark highlight;     // == ==
    static const InlineMark code;          // ` `

    bool operator==(const InlineMark &) const = default;
};

// Inline, so other static initialisers can use them in any order of translation units.
inline const InlineMark InlineMark::bold(QStringLiteral("**"));
inline const InlineMark InlineMark::italic(QStringLiteral("*"));
inline const InlineMark InlineMark::underline(QStringLiteral("<u>"), QStringLiteral("</u>"));
inline const InlineMark InlineMark::strikethrough(QStringLiteral("~~"));
inline const InlineMark InlineMark::highlight(QStringLiteral("=="));
inline const InlineMark InlineMark::code(QStringLiteral("`"));

void PrintTo(const InlineMark &mark, std::ostream *os);
