#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include <QColor>
#include <QFont>

#include <functional>
#include <optional>

// The look and typesetting of a MarkdownWritingView: page and ink colours, the body font, the text
// column's geometry and which Markdown styling passes run. A plain value; the view keeps one.
struct MarkdownWritingStyle {
    QColor pageColor;
    QColor textColor;
    QColor secondaryColor;
    QColor tertiaryColor;
    QColor quaternaryColor;
    QColor accentColor;
    QFont bodyFont;
    double lineSpacing = 0;
    double measure = 0;          // the widest the text column may be
    double horizontalMargin = 0; // the least room left and right of the column
    double topInset = 0;
    double bottomInset = 0;
    bool rendersMarkdown = true;
    bool followsBodyFamily = false;
    bool bookParagraphs = false;
    bool indentsFirstParagraph = false;
    bool typesetsBlocks = false;
    bool foldsNotes = false;
    bool wikiLinkMarks = false;
    bool solidLinkMarks = false;
    std::function<std::optional<NamedHighlightLook>(const QString &)> namedHighlight;
    std::function<std::optional<NamedTextStyleLook>(const QString &)> namedTextStyle;
    bool justifiesText = false;
    float hyphenationFactor = 0;

    // A fresh body paragraph style: the line spacing, justified when asked, the hyphenation factor
    // only when above 0.
    ParagraphStyle bodyParagraphStyle() const;
};
