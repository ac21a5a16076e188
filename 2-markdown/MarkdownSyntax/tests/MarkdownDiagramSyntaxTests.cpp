/*
 * Runs a table of language strings through isMermaid and expects a case-insensitive match on the
 * first word, with outer white space trimmed.
 */
#include "QtPrinting.h"
#include "MarkdownSyntax/MarkdownDiagramSyntax.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

TEST(MarkdownDiagramSyntax, IsMermaidTakesTheFirstWord)
{
    // A tab inside the string does not end the first word, while a leading no-break space is
    // trimmed.
    const QList<std::pair<const char16_t *, bool>> cases{
        {u"mermaid", true},
        {u"Mermaid", true},
        {u"  mermaid ", true},
        {u"\tmermaid\t", true},
        {u"mermaid theme=dark", true},
        {u"Mermaid extra words", true},
        {u"mermaidjs", false},
        {u"{mermaid}", false},
        {u"", false},
        {u"   ", false},
        {u"mermaid\tdark", false},
        {u"\u00A0mermaid", true},
    };
    for (const auto &[language, expected] : cases)
        EXPECT_EQ(MarkdownDiagramSyntax::isMermaid(language), expected)
            << QString::fromUtf16(language).toStdString();
}
