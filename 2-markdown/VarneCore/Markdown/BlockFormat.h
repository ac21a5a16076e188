#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <iosfwd>
#include <optional>

// The kinds of block a line or paragraph can be turned into, with their menu
// titles, symbols, Markdown line prefixes and insertion templates.
class BlockFormat
{
public:
    enum Value : quint8 {
        paragraph, heading1, heading2, heading3, heading4, heading5, heading6,
        bulletList, numberedList, task, quote, codeBlock, divider, table,
    };

    constexpr BlockFormat(Value value = paragraph) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static QList<BlockFormat> allCases();
    // Exact, case-sensitive case name.
    static std::optional<BlockFormat> fromRaw(QStringView raw);
    QString rawValue() const;
    QString id() const { return rawValue(); }

    QString title() const;
    QString symbol() const;                     // a system symbol name
    std::optional<QString> linePrefix() const;  // "" for paragraph; none for code block, divider, table
    std::optional<int> headingLevel() const;

    struct Insertion {
        QString text;
        qsizetype caretOffset = 0; // UTF-16 units from the start of the inserted text
        bool operator==(const Insertion &) const = default;
    };
    std::optional<Insertion> insertion() const;

    QStringList searchKeywords() const;

    static QList<BlockFormat> paragraphStyles(); // paragraph, heading 1 … 6
    // Every present prefix, longest first, ties in declaration order; ends with "".
    static QStringList allLinePrefixes();

    // The format one source line carries; never paragraph, code block, divider or table.
    static std::optional<BlockFormat> of(QStringView line);
    // The line with `format` set, or toggled off when the line already carries it.
    static QString apply(BlockFormat format, QStringView line);

    static inline const QString tableTemplate = QStringLiteral("| Column | Column |\n| --- | --- |\n|  |  |\n");

private:
    Value m_value;
};

inline size_t qHash(BlockFormat format, size_t seed = 0) { return qHash(int(format.value()), seed); }
void PrintTo(BlockFormat format, std::ostream *os);
