#pragma once

#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Preferences/TolmTheme.h"

#include "MarkdownReading/MarkdownRenderer.h"

#include "Platform/TextRange.h"

#include <QPointer>
#include <QScrollArea>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FindReplaceSession;
class MarkdownHeadingLinks;
class QPropertyAnimation;
class TolmJump;
class TolmReadingBlocks;
class TolmReadingPage;

// The Read mode of a document window: the document rendered as reading blocks in one centred
// column, with the front matter as a quiet panel at the top; it scrolls to in-page links and to
// headings picked in the outline, and follows the end of a growing text. Short pages build every
// row at once; longer ones build the rows as they come into view, so a large document shows its
// first screen without building the rest. Main thread.
class TolmReadingView : public QScrollArea
{
    Q_OBJECT

public:
    using DesktopOpener = std::function<void(const QUrl &)>;

    // What the window gives the view; a change of any of them re-creates the page.
    struct Inputs {
        QString text; // the whole file, front matter included
        TolmTheme theme;
        TolmFace face = TolmFace::serif;
        double fontSize = 15;
        TolmMeasure measureWidth;
        std::optional<QUrl> fileURL;
        bool operator==(const Inputs &) const = default;
    };

    // Pages with more blocks, or a longer text (a few long paragraphs), build their rows lazily.
    static constexpr qsizetype eagerLimit = 400;
    static constexpr qsizetype eagerLength = 256 * 1024;
    static constexpr double topPadding = 60;
    static constexpr double bottomPadding = 80;
    static constexpr double endSlack = 48;

    TolmReadingView(Inputs inputs, TolmJump *jump, QWidget *parent = nullptr);
    ~TolmReadingView() override;

    const Inputs &inputs() const { return m_inputs; }
    // New inputs: a new text rebuilds the blocks (rows whose block is unchanged keep their
    // view); a new look rebuilds every row.
    void setInputs(Inputs inputs);
    // The highlight colour changed: every row again.
    void rebuild();

    // The column's width for a visible width.
    static double columnWidth(double visibleWidth, TolmMeasure measure, TolmFace face, double fontSize);
    double columnWidth() const;

    // The view of one block (the block views).
    QWidget *view(const MarkdownRenderer::Block &block, bool quoted, bool atTop) const;

    const QList<MarkdownRenderer::PlacedBlock> &blocks() const { return m_blocks; }
    bool isLazy() const;
    // Whether the rows are those of the text's beginning, the whole page still being placed.
    bool isPartial() const { return m_partial; }
    bool atEnd() const { return m_atEnd; }
    qsizetype measuredLength() const { return m_measuredLength; }
    MarkdownHeadingLinks &headingLinks() const { return *m_headingLinks; }
    TolmReadingPage *page() const { return m_page; }
    // The front-matter panel, or none.
    QWidget *frontmatterPanel() const;
    // The row of a block, built on demand (none for a block that shows nothing).
    QWidget *rowView(int blockID);
    // A block's row in page coordinates (its top padding excluded).
    QRectF rowRect(int blockID);
    // How many rows have their view built.
    qsizetype builtRows() const;

    // A click on a link in the page.
    void handleLink(const QUrl &url);
    // Scrolls so that the block comes to 0.2 down the visible area (and `nested`, the n-th heading
    // inside it, when given).
    void scrollToBlock(int blockID, bool animated, std::optional<int> nested = std::nullopt);
    // The end of the page at the bottom of the visible area.
    void scrollToEnd();
    // An animated scroll (a jump) is still on its way.
    bool isScrolling() const;

    // Which row shows the heading that starts at `location` (UTF-16, the text after the front
    // matter): the heading's own row, or the container row holding it with the heading's rank
    // among the container's unquoted headings.
    struct HeadingTarget {
        int blockID = 0;
        std::optional<int> nested;
        bool operator==(const HeadingTarget &) const = default;
    };
    static std::optional<HeadingTarget> headingTarget(const QList<MarkdownRenderer::PlacedBlock> &blocks,
                                                      const QList<qsizetype> &headingLocations, qsizetype location);

    // Find in the page. The text searched is the page's own, block by block as it reads (blocks
    // joined by line feeds); every match is painted in the rows that show it, and the current
    // one is scrolled to. Binding a session points it at this text and keeps it in step.
    QString findText() const;
    void bindFind(FindReplaceSession *session);
    void showMatches(std::optional<TextRange> current, const QList<TextRange> &all);

    // Opens a resolved destination: a local file only when it can be read and is a regular,
    // non-executable file that is not a launcher (asking for its folder when the system refuses
    // it); http, https and mailto with the desktop; nothing else.
    static void open(const QUrl &url);
    // Whether a non-file URL's scheme is one the desktop may open.
    static bool opens(const QUrl &url);

    // The blocks of the page: the text after its front matter, relative links allowed.
    static QList<MarkdownRenderer::PlacedBlock> pageBlocks(const QString &documentText);
    // A click in the page: in-page links scroll (through `headingLinks`), others are resolved
    // against the document file and handed to `openLink`.
    static void route(const QUrl &url, MarkdownHeadingLinks &headingLinks,
                      const std::function<QList<MarkdownRenderer::PlacedBlock>()> &blocks,
                      const std::optional<QUrl> &fileURL, const DesktopOpener &openLink = open);

    // The desktop's handler (QDesktopServices); tests put a recorder in its place. An empty
    // function restores the desktop.
    static void setDesktopOpener(DesktopOpener opener);

signals:
    // After every placement of the rows (tests and the window wait for it).
    void laidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeBuilder();
    void placeBlocks(bool keepEqualRows);
    void setBlocks(QList<MarkdownRenderer::PlacedBlock> blocks, bool keepEqualRows);
    void layoutPage();
    void reportEnd();
    void outlineJump();
    void scrollTo(double value, bool animated);
    void paintFound();
    int findBlockAt(qsizetype location) const;

    Inputs m_inputs;
    QPointer<TolmJump> m_jump;
    std::unique_ptr<MarkdownHeadingLinks> m_headingLinks;
    std::unique_ptr<TolmReadingBlocks> m_builder;
    TolmReadingPage *m_page = nullptr;
    QList<MarkdownRenderer::PlacedBlock> m_blocks;
    QPropertyAnimation *m_animation = nullptr;
    bool m_atEnd = false;
    bool m_partial = false;
    quint64 m_blocksToken = 0; // the latest placement; a whole page placed for an older one is dropped
    qsizetype m_measuredLength = -1;
    bool m_layingOut = false;
    QPointer<FindReplaceSession> m_findSession;
    mutable QList<qsizetype> m_findStarts; // where each block's text starts in findText()
    mutable QString m_findText;
    QList<TextRange> m_found;
    std::optional<TextRange> m_currentFound;
};
