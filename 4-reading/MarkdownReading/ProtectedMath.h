#pragma once

#include "MarkdownReading/AttributedString.h"
#include "MarkdownSyntax/MarkdownMathSyntax.h"
#include "VarneCore/Markdown/MarkdownNode.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// The math spans of a Markdown text, kept as written through the Markdown step. Markdown would
// take the backslashes of "\\", "\{" and "\(" as escapes, so each span outside code and raw HTML
// is swapped for a token of capital letters and digits before parsing, and the rendered text
// gets the span back afterwards: as a picture, or as its source where none is drawn. A span whose
// token Markdown would read as part of raw HTML stays as written.
class ProtectedMath
{
public:
    struct Entry {
        QString token;
        MarkdownMathSyntax::Span span;
        QString source; // the span as written, delimiters included
        qsizetype location = 0; // where the token stands in the protected text
        // Line feeds put before and after the token: a display formula on lines of its own is a
        // block of its own on every road, also with a line of text right beside it.
        qsizetype before = 0;
        qsizetype after = 0;
        // A display formula set apart from text (MarkdownMathSyntax::standsApart) is a block;
        // one with text beside it stands in its line.
        bool apart = false;
    };
    // A token found in a text: where it stands and which entry it names.
    struct Found {
        qsizetype location = 0;
        qsizetype length = 0;
        int entry = 0;
    };

    static ProtectedMath protect(const QString &markdown);
    // The text with nothing protected.
    static ProtectedMath plain(const QString &markdown);

    const QString &text() const { return m_text; }
    // The protected text read as Markdown: the reading the protection was checked with, so a
    // text beyond the parse cache's bound is not read twice.
    MarkdownNode tree() const;
    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Where a location of the protected text stands in the text as written (a location inside a
    // token goes to the same place in its span).
    qsizetype original(qsizetype location) const;
    // A rendered text with every token given back as its source, marked as math
    // (ReadingAttributes::math) and keeping the attributes in force at the token.
    AttributedString marked(const AttributedString &text) const;

    // The formula of a run marked as math (its source as written): none when it is not one span.
    static std::optional<MarkdownMathSyntax::Span> formula(QStringView source);
    // Whether a text is one display formula with nothing but white space around it: such a
    // paragraph is centred in every view.
    static bool isDisplayFormula(const AttributedString &text);

    // Every token of the text, in order.
    QList<Found> find(QStringView text) const;
    // The text with every token given back as its source.
    QString restored(QStringView text) const;
    // Rendered HTML with every token replaced: by what `picture` answers for its entry, or by its
    // escaped source when it answers none, the token stands inside a tag (an address or an
    // attribute, where no element may go) or the page's pictures have used up their budget.
    // `picture` is asked once for each formula (its LaTeX, whether it is displayed and whether it
    // stands apart) and must answer from that alone: formulas written more than once share the answer.
    QString html(QStringView html, const std::function<std::optional<QString>(const Entry &)> &picture) const;

    // The same with each formula typeset into an embedded PNG (MarkdownMath::element).
    QString html(QStringView html, double fontSize, const QColor &colour) const;

    // How many characters of pictures a page of a text of this length may hold: as link
    // references may add a bounded multiple of the text, so may formulas.
    static constexpr qsizetype pictureBudgetPerCharacter = 16;
    static constexpr qsizetype minimumPictureBudget = 16 << 20;
    static qsizetype pictureBudget(qsizetype textLength);

private:
    static ProtectedMath tokenised(const QString &markdown, const QList<MarkdownMathSyntax::Span> &spans);

    QString m_text;
    QString m_prefix;
    QList<Entry> m_entries;
    std::optional<MarkdownNode> m_tree;
};
