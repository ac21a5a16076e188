#pragma once

#include "Tolm/Reading/TolmBlockStack.h"
#include "Tolm/Reading/TolmDetailsDisclosure.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmTheme.h"

#include "MarkdownReading/MarkdownLinkText.h"
#include "MarkdownReading/MarkdownRenderer.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class ReadingText;

// The views of the reading blocks: every case with its fonts, colours, spacings and gaps.
class TolmReadingBlocks
{
public:
    struct Inputs {
        TolmTheme theme;
        TolmFace face = TolmFace::serif;
        double fontSize = 15;
        std::optional<QUrl> fileURL;
        // Where a clicked link goes (the page's link route).
        std::function<void(const QUrl &)> openLink;
    };

    explicit TolmReadingBlocks(Inputs inputs);

    const Inputs &inputs() const { return m_inputs; }
    QFont bodyFont() const { return m_body; }
    // The reading face at a size.
    QFont faceFont(double size) const;
    // The heading font of a level: the face at the scaled size, bold.
    QFont headingFont(int level) const;

    // The view of one block; none for the cases that leave no trace on the page.
    QWidget *view(const MarkdownRenderer::Block &block, bool quoted, bool atTop, QWidget *parent = nullptr) const;
    // Plain reading text, or link text when the restyled text holds a link or math.
    ReadingText *prose(const AttributedString &text, const QColor &color, double lineSpacing, bool strikethrough,
                       const QFont &font, Qt::Alignment alignment, QWidget *parent = nullptr) const;
    AttributedString restyled(const AttributedString &text, double size, bool bold) const;
    AttributedString struckThrough(const AttributedString &text) const;

    // The gap below each case, which containers take back after their last child.
    static double bottomGap(MarkdownRenderer::Block::Kind kind);
    // Whether the case shows nothing.
    static bool isInvisible(MarkdownRenderer::Block::Kind kind);
    static bool isListLike(MarkdownRenderer::Block::Kind kind);
    // Marks the views of headings outside quotes.
    static constexpr const char *outlineHeadingProperty = "tolmOutlineHeading";
    // How many headings outside quotes a block holds, itself included.
    static int outlineHeadings(const MarkdownRenderer::Block &block);

    // A guess at the height of a block's view at a width, for rows not built yet.
    double estimatedHeight(const MarkdownRenderer::Block &block, double width) const;

    // The text with each of its formulas typeset as a picture; a formula that does not typeset
    // stays as written.
    static MarkdownLinkText::Substituted substituteMath(const AttributedString &text, double fontSize,
                                                       const QColor &color);

private:
    QWidget *heading(const MarkdownRenderer::Block::Heading &h, QColor color, bool atTop, QWidget *parent) const;
    QWidget *listRow(QWidget *label, QWidget *text, int indent, QWidget *parent) const;
    QWidget *children(const QList<MarkdownRenderer::Block> &blocks, bool quoted, QWidget *parent) const;

    Inputs m_inputs;
    OrvelWritingPalette m_palette;
    QFont m_body;
    // Measured once, for the estimates of rows not built yet.
    double m_lineSpacing = 0;
    double m_averageCharWidth = 1;
    std::array<double, 6> m_headingLineSpacing{};
    mutable QHash<double, QFont> m_faceFonts;
};
