#pragma once

#include "Themes/Color.h"

#include <QFlags>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <iosfwd>
#include <optional>

// The attributes a run of reading text may carry: the ones the block views and the PDF writer
// read. An attribute that is absent leaves the view's own value in force.
struct ReadingAttributes {
    enum Intent {
        emphasized = 1,
        stronglyEmphasized = 2,
        code = 4,
    };
    Q_DECLARE_FLAGS(Intents, Intent)

    std::optional<QFont> font;
    Intents intent;
    std::optional<Color> foreground;
    std::optional<Color> background;
    bool strikethrough = false; // single line
    bool underline = false;     // single line
    std::optional<QUrl> link;
    // A formula as written, delimiters included: 1 or 2, alternating, so neighbouring formulas
    // stay separate runs.
    quint8 math = 0;
    // A footnote reference's number, raised above the baseline.
    bool superscript = false;

    bool isEmpty() const { return *this == ReadingAttributes(); }
    bool operator==(const ReadingAttributes &) const = default;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ReadingAttributes::Intents)

// A text with attributes over runs of it, as a plain value. Neighbouring runs with equal
// attributes are always joined, so two texts that read the same compare equal.
class AttributedString
{
public:
    struct Run {
        qsizetype location = 0;
        qsizetype length = 0;
        ReadingAttributes attributes;
        bool operator==(const Run &) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(const QString &text, const ReadingAttributes &attributes = {});

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    qsizetype size() const { return m_text.size(); }
    const QList<Run> &runs() const { return m_runs; }

    void append(QStringView text, const ReadingAttributes &attributes = {});
    void append(const AttributedString &other);
    // Sets (or, with none, removes) the link over the whole text.
    void setLink(const std::optional<QUrl> &link);

    bool containsLink() const;
    bool containsMath() const;
    // The attributes in force at a location (none past the end).
    ReadingAttributes attributesAt(qsizetype location) const;
    // The characters [from, to) with their runs' attributes.
    AttributedString slice(qsizetype from, qsizetype to) const;

    bool operator==(const AttributedString &) const = default;

private:
    // The run holding a location, or the end.
    QList<Run>::const_iterator runAt(qsizetype location) const;

    QString m_text;
    QList<Run> m_runs;
};

void PrintTo(const AttributedString &text, std::ostream *os);
