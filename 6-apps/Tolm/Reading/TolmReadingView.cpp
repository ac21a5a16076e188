/*
 * Turns a document's text into a scrolling page of rows and keeps that page in step with
 * scrolling, resizing, links, outline jumps and find. Text passes through placeBlocks, which
 * parses it, and setBlocks, which makes rows whose blockID is an index into m_blocks; layoutPage
 * then has the page build the rows near the visible span through the factory set in the
 * constructor. Rows start with estimated heights, so the code that scrolls builds, measures and
 * corrects its target in a few rounds. m_layingOut keeps layout from re-entering itself, and
 * m_blocksToken drops a background parse that a newer placement has overtaken. Find works on a
 * text joined from the blocks, whose offsets are mapped back to rows when matches are painted.
 */
#include "Tolm/Reading/TolmReadingView.h"

#include "Themes/Color.h"

#include "Tolm/Reading/TolmFrontmatter.h"
#include "Tolm/Reading/TolmJump.h"
#include "Tolm/Controls/TolmMotion.h"
#include "Tolm/Reading/TolmReadingBlocks.h"
#include "Tolm/Reading/TolmReadingPage.h"

#include "MarkdownReading/ReadingText.h"

#include "VarneEditorKit/Find/FindReplaceSession.h"

#include "VarneCore/Markdown/MarkdownOutline.h"

#include "Themes/PlatformFonts.h"

#include "Platform/MainQueue.h"

#include "Tolm/Files/TolmFileProbe.h"
#include "Tolm/Files/TolmFolderAccess.h"
#include "Tolm/Reading/TolmLinkDestination.h"

#include "MarkdownReading/MarkdownHeadingLinks.h"

#include "VarneCore/Editing/ProseExclusions.h"

#include "Platform/Paths.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>

#include <cerrno>

namespace {

// Returns a reference so that setDesktopOpener can assign through it. The one static instance
// serves the whole process, and while it is empty URLs go to QDesktopServices.
TolmReadingView::DesktopOpener &desktopOpener()
{
    static TolmReadingView::DesktopOpener opener;
    return opener;
}

void openUrlWithDesktop(const QUrl &url)
{
    if (desktopOpener())
        desktopOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

// Only documents go to the desktop: programs, scripts and launchers never run from a link.
bool isSafeToOpen(const QString &path, const TolmFileProbe::Outcome &outcome)
{
    // A directory fails the regular-file test even when the probe reports no error. The suffix is
    // compared without regard to case, so "Tool.DESKTOP" is refused like "tool.desktop".
    return outcome.error == 0 && outcome.regularFile && !outcome.executable
        && Paths::pathExtension(path).compare(u"desktop", Qt::CaseInsensitive) != 0;
}

} // namespace

bool TolmReadingView::opens(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

// Local files are probed first, while other URLs are judged by scheme alone. A permission error
// leads to the folder explanation and opens nothing; another error, such as a file that does not
// exist, ends silently because isSafeToOpen requires an error of 0.
void TolmReadingView::open(const QUrl &url)
{
    if (!url.isLocalFile()) {
        if (opens(url))
            openUrlWithDesktop(url);
        return;
    }
    const QString path = url.toLocalFile();
    const TolmFileProbe::Outcome outcome = TolmFileProbe::probe(path);
    if (outcome.error == EPERM || outcome.error == EACCES) {
        TolmFolderAccess::shared().explain(path);
        return;
    }
    if (isSafeToOpen(path, outcome))
        openUrlWithDesktop(url);
}

// Parses with the same front-matter cut and flag as placeBlocks, so a block's position in this
// list matches its row's blockID on a fully placed page.
QList<MarkdownRenderer::PlacedBlock> TolmReadingView::pageBlocks(const QString &documentText)
{
    return MarkdownRenderer::placedBlocks(ProseExclusions::withoutFrontmatter(documentText), true);
}

// The blocks come as a function, so the parse can wait until the heading links ask for it. A URL
// they pass on is dropped when it resolves to no destination. The lambda captures by reference and
// is valid just for the duration of this call.
void TolmReadingView::route(const QUrl &url, MarkdownHeadingLinks &headingLinks,
                            const std::function<QList<MarkdownRenderer::PlacedBlock>()> &blocks,
                            const std::optional<QUrl> &fileURL, const DesktopOpener &openLink)
{
    headingLinks.open(url, blocks, [&](const QUrl &other) {
        if (const std::optional<QUrl> destination = TolmLinkDestination::resolve(other, fileURL))
            openLink(*destination);
    });
}

void TolmReadingView::setDesktopOpener(DesktopOpener opener)
{
    desktopOpener() = std::move(opener);
}

// MARK: The page

namespace {

using MarkdownRenderer::Block;

// The front matter as written, monospaced and quiet, in a thin rounded frame.
QWidget *makeFrontmatterPanel(const TolmReadingView::Inputs &inputs)
{
    const QStringList lines = TolmFrontmatter::lines(inputs.text);
    if (lines.isEmpty())
        return nullptr;
    const OrvelWritingPalette palette = inputs.theme.palette();
    ReadingText::Style style;
    style.font = PlatformFonts::monospacedSystemFont(std::round(inputs.fontSize - 3));
    style.textColor = palette.secondary;
    style.linkColor = palette.secondary;
    style.lineSpacing = 3;
    auto *panel = new TolmBlockStack;
    panel->top = panel->bottom = 10;
    panel->leading = panel->trailing = 12;
    panel->edge = withOpacity(palette.ink, 0.1);
    panel->add(new ReadingText(AttributedString(lines.join(u'\n')), style, panel));
    // The outer stack carries the 20-point gap below the panel, which keeps that gap outside the
    // drawn frame.
    auto *row = new TolmBlockStack;
    row->bottom = 20;
    row->add(panel);
    row->setObjectName(QStringLiteral("frontmatterPanel"));
    return row;
}

} // namespace

// The order in the body matters: the page must exist before makeBuilder, which sets its palette,
// and both the builder and m_blocks must be ready before layoutPage makes the page call the
// factory.
TolmReadingView::TolmReadingView(Inputs inputs, TolmJump *jump, QWidget *parent)
    : QScrollArea(parent), m_inputs(std::move(inputs)), m_jump(jump),
      m_headingLinks(std::make_unique<MarkdownHeadingLinks>())
{
    setObjectName(QStringLiteral("TolmReadingView"));
    setFrameShape(QFrame::NoFrame);
    // The page's size is set by hand after each build, from its content height; a resizable widget
    // would be sized by the scroll area instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Arrow and page keys scroll the page.
    setFocusPolicy(Qt::StrongFocus);

    // Both lambdas read m_builder and m_blocks when called, so a replaced builder or block list
    // takes effect without making a new page. A row's blockID must therefore be a valid index into
    // the current m_blocks, or -1 for the front matter, whose height is estimated at 60.
    m_page = new TolmReadingPage(
        [this](const TolmReadingPage::Row &row, QWidget *parent) -> QWidget * {
            if (row.blockID >= 0)
                return m_builder->view(m_blocks[row.blockID].block, false, false, parent);
            return makeFrontmatterPanel(m_inputs);
        },
        [this](const TolmReadingPage::Row &row, double width) {
            return row.blockID >= 0 ? m_builder->estimatedHeight(m_blocks[row.blockID].block, width) : 60.0;
        },
        topPadding, bottomPadding);
    setWidget(m_page);
    viewport()->installEventFilter(this);

    // Scrolling brings unbuilt rows into view, so each move lays out again. The flag ignores the
    // moves layoutPage makes itself when it corrects the scroll position.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_layingOut)
            layoutPage();
    });
    connect(m_page, &TolmReadingPage::rowsResized, this, [this] {
        if (!m_layingOut)
            layoutPage();
    });
    // Rows built later show the matches they hold.
    connect(this, &TolmReadingView::laidOut, this, [this] {
        // With no matches there is nothing to add to new rows; clearing old marks is done by
        // showMatches, which paints even an empty list.
        if (!m_found.isEmpty())
            paintFound();
    });
    connect(m_headingLinks.get(), &MarkdownHeadingLinks::requestChanged, this, [this] {
        if (const auto &request = m_headingLinks->request())
            scrollToBlock(request->blockID, false);
    });
    if (m_jump)
        connect(m_jump, &TolmJump::readingHeadingChanged, this, &TolmReadingView::outlineJump);

    makeBuilder();
    placeBlocks(false);
    layoutPage();
    // A heading asked for before the page existed.
    if (m_jump && m_jump->readingHeading())
        MainQueue::async(this, [this] { outlineJump(); });
}

// Defined here because the unique_ptr members need the complete types of MarkdownHeadingLinks and
// TolmReadingBlocks to delete them, and the header just forward-declares both.
TolmReadingView::~TolmReadingView() = default;

// Makes a builder for the current look and colours the viewport and page to match. Views already
// made keep the look of the old builder, so callers follow this with placeBlocks(false) to have
// them made again.
void TolmReadingView::makeBuilder()
{
    TolmReadingBlocks::Inputs inputs;
    inputs.theme = m_inputs.theme;
    inputs.face = m_inputs.face;
    inputs.fontSize = m_inputs.fontSize;
    inputs.fileURL = m_inputs.fileURL;
    // The guarded pointer turns a link handler that is still held after the view is gone into one
    // that does nothing.
    QPointer<TolmReadingView> self(this);
    inputs.openLink = [self](const QUrl &url) {
        if (self)
            self->handleLink(url);
    };
    m_builder = std::make_unique<TolmReadingBlocks>(std::move(inputs));
    const OrvelWritingPalette palette = m_inputs.theme.palette();
    QPalette background = viewport()->palette();
    background.setColor(QPalette::Window, palette.page);
    background.setColor(QPalette::Base, palette.page);
    background.setColor(QPalette::WindowText, palette.ink);
    background.setColor(QPalette::Text, palette.ink);
    viewport()->setPalette(background);
    viewport()->setAutoFillBackground(true);
    m_page->setPalette(background);
}

void TolmReadingView::setInputs(Inputs inputs)
{
    if (inputs == m_inputs)
        return;
    // Compares each field of Inputs but the text. A field added to Inputs belongs here too;
    // otherwise a change of it would pass for a change of text, and rows with the old look would
    // be kept.
    const bool onlyText = inputs.theme == m_inputs.theme && inputs.face == m_inputs.face
        && inputs.fontSize == m_inputs.fontSize && inputs.measureWidth == m_inputs.measureWidth
        && inputs.fileURL == m_inputs.fileURL;
    // Read before the new layout, because layoutPage ends in reportEnd, which may overwrite
    // m_atEnd.
    const bool wasAtEnd = m_atEnd;
    m_inputs = std::move(inputs);
    if (!onlyText)
        makeBuilder();
    placeBlocks(onlyText);
    layoutPage();
    // Following a growing text: after this layout, on the next turn.
    if (onlyText && wasAtEnd)
        MainQueue::async(this, [this] { scrollToEnd(); });
}

// setInputs returns early when the inputs are equal, so a change that lies outside them needs this
// path, which keeps no old row.
void TolmReadingView::rebuild()
{
    makeBuilder();
    placeBlocks(false);
    layoutPage();
}

namespace {

// Where the first screen's text ends in a long text: at a blank line past a few screens' worth,
// or nowhere (-1) when none comes soon enough to be worth the wait.
qsizetype firstScreenCut(QStringView body)
{
    constexpr qsizetype least = 24 * 1024;
    constexpr qsizetype most = 128 * 1024;
    // Texts of up to 262,144 UTF-16 units are parsed in one go and need no cut.
    if (body.size() <= TolmReadingView::eagerLength)
        return -1;
    // The search starts at 24,576. A blank line found at 30,000 gives 30,001, so the beginning
    // keeps the line feed that ends its last line; one found at 140,000 lies past 131,072 and
    // gives -1.
    const qsizetype cut = body.indexOf(u"\n\n", least);
    return cut < 0 || cut > most ? -1 : cut + 1;
}

} // namespace

// Chooses between three ways to get blocks: from the cache, from the beginning of a long text with
// the whole following in the background, or from a full parse on this thread. The last also serves
// when the beginning yields fewer than two blocks.
void TolmReadingView::placeBlocks(bool keepEqualRows)
{
    const QString body = ProseExclusions::withoutFrontmatter(m_inputs.text);
    // Raised on each placement, even one that starts no background parse, so that a parse still
    // running for an earlier text is recognised as stale when it arrives.
    const quint64 token = ++m_blocksToken;
    m_partial = false;
    std::optional<QList<MarkdownRenderer::PlacedBlock>> blocks = MarkdownRenderer::cachedPlacedBlocks(body, true);
    if (const qsizetype cut = blocks ? -1 : firstScreenCut(body); cut > 0) {
        // A long text shows its first screen from the blocks of its beginning; the last of them may
        // be cut short, so it waits. The whole page follows from another thread, its equal rows kept.
        QList<MarkdownRenderer::PlacedBlock> first = MarkdownRenderer::placedBlocks(body.first(cut), true);
        // The last block is dropped as possibly incomplete, so at least two are needed to leave
        // something to show.
        if (first.size() > 1) {
            first.removeLast();
            blocks = std::move(first);
            m_partial = true;
            // The worker gets its own copy of the string and touches no member; the result is
            // handled in the second lambda, where the rows may be changed.
            Background::run([body] { return MarkdownRenderer::placedBlocks(body, true); }, this,
                            [this, token](QList<MarkdownRenderer::PlacedBlock> whole) {
                if (token != m_blocksToken)
                    return;
                // Cleared before layoutPage and outlineJump, since reportEnd and outlineJump both
                // return early while the page is partial.
                m_partial = false;
                // The row read at the top stays where it is: rows above it may be made again.
                const int value = verticalScrollBar()->value();
                // The anchor is remembered by blockID, not row index or pixel. With the scroll at
                // 900 and block 7 starting at 850, the offset is 50; if block 7 ends up at 870,
                // the scroll goes to 920.
                const int at = m_page->rowAt(value);
                const int anchor = at >= 0 ? m_page->rows()[at].blockID : 0;
                const double offset = at >= 0 ? value - m_page->rows()[at].y : 0;
                setBlocks(std::move(whole), true);
                layoutPage();
                // A page still at the very top stays there, and an anchor block that no longer has
                // a row leaves the scroll where layoutPage put it.
                if (const int index = m_page->indexOf(anchor); value > 0 && at >= 0 && index >= 0)
                    verticalScrollBar()->setValue(int(std::round(m_page->rows()[index].y + offset)));
                // Serves a heading request that arrived while the page was partial and was left
                // pending.
                outlineJump();
            });
        }
    }
    setBlocks(blocks ? std::move(*blocks) : MarkdownRenderer::placedBlocks(body, true), keepEqualRows);
}

// Swaps in the new blocks and makes a row for each, carrying over built views where the block is
// unchanged. m_blocks is replaced before setRows so that the factory and estimator find the blocks
// the new rows refer to.
void TolmReadingView::setBlocks(QList<MarkdownRenderer::PlacedBlock> blocks, bool keepEqualRows)
{
    QList<MarkdownRenderer::PlacedBlock> old = std::move(m_blocks);
    m_blocks = std::move(blocks);
    const QList<TolmReadingPage::Row> &oldRows = m_page->rows();
    QList<TolmReadingPage::Row> rows;
    rows.reserve(m_blocks.size() + 1);
    if (!TolmFrontmatter::lines(m_inputs.text).isEmpty()) {
        TolmReadingPage::Row panel;
        panel.blockID = -1;
        // The panel's lines may have changed: it is always made again.
        rows.append(panel);
    }
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        TolmReadingPage::Row row;
        row.blockID = int(i);
        const Block::Kind kind = m_blocks[i].block.kind();
        // The first block after a run of list-like blocks gets 8 points of space above it, unless
        // it is a heading. List then paragraph gives 8; list then list, or list then heading,
        // gives 0.
        if (i > 0 && kind != Block::Kind::heading && !TolmReadingBlocks::isListLike(kind)
            && TolmReadingBlocks::isListLike(m_blocks[i - 1].block.kind()))
            row.topPad = 8;
        // Blocks are compared at the same index. Text appended at the end keeps the rows before
        // it, while a paragraph inserted at index 3 shifts the later blocks, so those that now
        // differ from their old neighbour at that index are made again.
        if (keepEqualRows && i < old.size() && old[i].block == m_blocks[i].block) {
            const int at = m_page->indexOf(int(i));
            // The padding depends on the block above, so an unchanged paragraph whose predecessor
            // has become a list gets a new row rather than its old one.
            if (at >= 0 && oldRows[at].built && oldRows[at].topPad == row.topPad) {
                row.built = true;
                row.widget = oldRows[at].widget;
                row.measured = oldRows[at].measured;
            }
        }
        rows.append(row);
    }
    // oldRows refers to the page's own list, which this call replaces; nothing may read it
    // afterwards.
    m_page->setRows(std::move(rows));
    // The stored matches are offsets into the old find text. They are cleared before the session
    // receives the new text, so they are not painted against it.
    if (m_findSession) {
        m_found.clear();
        m_currentFound.reset();
        m_findSession->setText(findText());
    }
}

// Null when there is no front matter, and also while the panel's row has no view built.
QWidget *TolmReadingView::frontmatterPanel() const
{
    const int index = m_page->indexOf(-1);
    return index >= 0 ? m_page->rows()[index].widget : nullptr;
}

double TolmReadingView::columnWidth(double visibleWidth, TolmMeasure measure, TolmFace face, double fontSize)
{
    return measure.columnWidth(visibleWidth, face.widthFactor(), fontSize);
}

// Uses the viewport's width, which leaves out the space a vertical scroll bar takes.
double TolmReadingView::columnWidth() const
{
    return columnWidth(viewport()->width(), m_inputs.measureWidth, m_inputs.face, m_inputs.fontSize);
}

// A partial page counts as lazy however few blocks it has, because it comes from a text longer
// than eagerLength.
bool TolmReadingView::isLazy() const
{
    return m_blocks.size() > eagerLimit || m_inputs.text.size() > eagerLength;
}

QWidget *TolmReadingView::view(const Block &block, bool quoted, bool atTop) const
{
    return m_builder->view(block, quoted, atTop);
}

qsizetype TolmReadingView::builtRows() const
{
    return m_page->builtCount();
}

QWidget *TolmReadingView::rowView(int blockID)
{
    QWidget *view = m_page->rowView(m_page->indexOf(blockID));
    // Building a row swaps its estimate for a measured height, which can change the total.
    // Rounding up keeps a fractional last point inside the page: 1200.3 becomes 1201.
    m_page->resize(viewport()->width(), int(std::ceil(m_page->contentHeight())));
    return view;
}

QRectF TolmReadingView::rowRect(int blockID)
{
    const int index = m_page->indexOf(blockID);
    if (index < 0)
        return {};
    const TolmReadingPage::Row &row = m_page->rows()[index];
    // Row height includes the padding, so it is taken off again. A row at 100 with 8 of padding
    // and a measured height of 40 gives a top of 108 and a height of 40.
    return QRectF(m_page->columnX(), row.y + row.topPad, m_page->columnWidth(), row.height() - row.topPad);
}

// Builds the rows around the visible span, sizes the page and corrects the scroll position so that
// the text being read does not jump. It repeats because measured rows move the anchor, which can
// bring other unbuilt rows into the span.
void TolmReadingView::layoutPage()
{
    if (m_layingOut)
        return;
    m_layingOut = true;
    const double width = viewport()->width();
    const double height = viewport()->height();
    const double column = columnWidth();
    // The row at the top of the view stays where it is while rows above it find their height.
    const double before = verticalScrollBar()->value();
    const int anchor = m_page->rowAt(before);
    const double anchorOffset = anchor >= 0 ? before - m_page->rows()[anchor].y : 0;
    const double anchorY = anchor >= 0 ? m_page->rows()[anchor].y : 0;
    // The left edge is rounded to a whole point. This runs after the anchor is noted, since a new
    // width changes row heights and with them the row positions.
    m_page->setColumn(std::round((width - column) / 2), column);
    double value = before;
    for (int round = 0; round < 4; ++round) {
        // Half a screen is built beyond each edge: at scroll 1000 with a height of 800, the span
        // is 600 to 2200.
        m_page->build(value - height / 2, value + height * 1.5, !isLazy());
        m_page->resize(int(width), int(std::ceil(m_page->contentHeight())));
        double wanted = value;
        // The scroll moves just when the anchor row has moved. With the anchor at 3000 and the
        // scroll at 3050, rows above growing by 40 make the target 3090. A page at the very top is
        // not pushed down.
        if (anchor >= 0 && anchor < m_page->rows().size() && m_page->rows()[anchor].y != anchorY && before > 0)
            wanted = m_page->rows()[anchor].y + anchorOffset;
        // The inner maximum keeps the upper bound at 0 when the content is shorter than the
        // viewport, as std::clamp needs a bound not below the lower one.
        wanted = std::clamp(wanted, 0.0, std::max(0.0, m_page->contentHeight() - height));
        if (std::round(wanted) == std::round(value))
            break;
        value = wanted;
    }
    // Comes after the page is resized, so the bar's range already covers the new value, and while
    // m_layingOut is still set, so the change does not start another layout.
    if (int(std::round(value)) != verticalScrollBar()->value())
        verticalScrollBar()->setValue(int(std::round(value)));
    // Cleared before laidOut is emitted, so that a listener which scrolls can trigger a fresh
    // layout.
    m_layingOut = false;
    reportEnd();
    emit laidOut();
}

void TolmReadingView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutPage();
}

void TolmReadingView::keyPressEvent(QKeyEvent *event)
{
    // Beside the arrows and page keys the scroll area answers: the ends of the page, and Space
    // (with Shift, back) a screen at a time, as a reader pages.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag has been removed, so Home on the keypad counts as plain. Other combinations,
    // such as Shift with Home, fall through to the scroll area.
    const bool plain = modifiers == Qt::NoModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Home:
        if (plain || ctrl) {
            scrollTo(0, false);
            return;
        }
        break;
    case Qt::Key_End:
        if (plain || ctrl) {
            scrollToEnd();
            return;
        }
        break;
    case Qt::Key_Space:
        if (plain || modifiers == Qt::ShiftModifier) {
            verticalScrollBar()->triggerAction(plain ? QAbstractSlider::SliderPageStepAdd
                                                     : QAbstractSlider::SliderPageStepSub);
            return;
        }
        break;
    default:
        break;
    }
    QScrollArea::keyPressEvent(event);
}

bool TolmReadingView::eventFilter(QObject *watched, QEvent *event)
{
    // A scroll bar that appears or goes changes the viewport's width while the view keeps its
    // size, and the column must then be centred again.
    if (watched == viewport() && event->type() == QEvent::Resize)
        layoutPage();
    return QScrollArea::eventFilter(watched, event);
}

void TolmReadingView::reportEnd()
{
    // The end of a partial page is not the end of the text.
    if (m_partial)
        return;
    const double y = m_page->endBottom() - verticalScrollBar()->value();
    const qsizetype length = m_inputs.text.size();
    // The first report after the text's length changes just records the length and leaves m_atEnd
    // alone. When a followed text grows from 1000 to 1200 units, its end drops out of sight before
    // the scroll catches up, and judging at once would stop the following. Later reports compare:
    // with a height of 800, an end up to 848 below the viewport's top counts as reached.
    if (m_measuredLength == length)
        m_atEnd = y <= viewport()->height() + endSlack;
    else
        m_measuredLength = length;
}

// A running animation is stopped first, or its next step would overwrite the new position. Targets
// outside the bar's range are clamped to it, and one that equals the present value starts no
// animation.
void TolmReadingView::scrollTo(double value, bool animated)
{
    if (m_animation)
        m_animation->stop();
    const int target = int(std::round(std::clamp(value, 0.0, double(verticalScrollBar()->maximum()))));
    if (!animated || target == verticalScrollBar()->value()) {
        verticalScrollBar()->setValue(target);
        return;
    }
    // Made on the first animated scroll and reused after that; the view owns it as its parent.
    if (!m_animation)
        m_animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    const Animation quick = TolmMotion::quick();
    m_animation->setDuration(quick.durationMilliseconds());
    m_animation->setEasingCurve(quick.easingCurve());
    m_animation->setStartValue(verticalScrollBar()->value());
    m_animation->setEndValue(target);
    m_animation->start();
}

bool TolmReadingView::isScrolling() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// Builds around the estimated target three times, refining it as heights become known, then
// measures once more and scrolls. An unknown block leaves the scroll unchanged. If the nested
// heading is not found, the row itself is the target.
void TolmReadingView::scrollToBlock(int blockID, bool animated, std::optional<int> nested)
{
    const int index = m_page->indexOf(blockID);
    if (index < 0)
        return;
    const double height = viewport()->height();
    double value = verticalScrollBar()->value();
    // Rows around the destination are built first, so it is measured, not guessed; the last
    // round only measures, after every row it depends on has its height.
    for (int round = 0; round <= 3; ++round) {
        QWidget *row = m_page->rowView(index);
        const TolmReadingPage::Row &placed = m_page->rows()[index];
        double top = placed.y + placed.topPad;
        double tall = placed.measured.value_or(placed.estimate);
        if (row && nested) {
            int seen = 0;
            for (QWidget *child : row->findChildren<QWidget *>()) {
                if (!child->property(TolmReadingBlocks::outlineHeadingProperty).toBool())
                    continue;
                // Counts the marked headings from zero in findChildren order: for nested 1, the
                // first is passed over and the second is taken.
                if (seen++ != *nested)
                    continue;
                // A heading in a closed disclosure opens it.
                for (QWidget *up = child->parentWidget(); up && up != row; up = up->parentWidget()) {
                    if (auto *disclosure = qobject_cast<TolmDetailsDisclosure *>(up))
                        disclosure->setExpanded(true);
                }
                // Opening a disclosure posts layout requests that would otherwise wait for the
                // event loop. Delivering them now gives the heading its final position before the
                // rows are measured.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                m_page->remeasure();
                // Read again from the page, because remeasure may have moved the row since top was
                // first computed.
                top = m_page->rows()[index].y + m_page->rows()[index].topPad + child->mapTo(row, QPoint(0, 0)).y();
                tall = child->height();
                break;
            }
        }
        // Lines up the point a fifth down the target with the point a fifth down the viewport. A
        // top of 2000, a height of 100 and a viewport of 800 give 2000 + 20 - 160 = 1860.
        value = top + 0.2 * tall - 0.2 * height;
        if (round == 3)
            break;
        m_page->build(value - height / 2, value + height * 1.5, false);
        m_page->resize(viewport()->width(), int(std::ceil(m_page->contentHeight())));
    }
    scrollTo(value, animated);
}

// Measuring the last rows shifts the end itself, so the end is found, built around and measured
// three times before the scroll.
void TolmReadingView::scrollToEnd()
{
    const double height = viewport()->height();
    double value = 0;
    for (int round = 0; round < 3; ++round) {
        value = m_page->endBottom() - height;
        m_page->build(value - height / 2, value + height * 1.5, false);
        // The rows of the last screen measured, not estimated: their long texts laid out to the end.
        for (const TolmReadingPage::Row &row : m_page->rows()) {
            // Picks the built rows that reach into the last screen or lie below its top; rows
            // wholly above it keep the layout they have.
            if (row.widget && row.y + row.height() > value) {
                for (ReadingText *text : row.widget->findChildren<ReadingText *>())
                    text->layOutAll();
            }
        }
        m_page->remeasure();
        m_page->resize(viewport()->width(), int(std::ceil(m_page->contentHeight())));
    }
    scrollTo(m_page->endBottom() - height, false);
}

void TolmReadingView::handleLink(const QUrl &url)
{
    // Blocks are parsed from the whole text rather than taken from m_blocks, which may hold just
    // the beginning.
    route(url, *m_headingLinks, [this] { return pageBlocks(m_inputs.text); }, m_inputs.fileURL);
}

void TolmReadingView::outlineJump()
{
    // A heading asked for while the page is partial is found once the whole page is in.
    if (!m_jump || !m_jump->readingHeading() || m_partial)
        return;
    const qsizetype offset = ProseExclusions::frontmatterLength(m_inputs.text);
    // Requests count from the start of the file, blocks from the end of the front matter: 1250
    // with 200 units of front matter becomes 1050.
    const qsizetype location = *m_jump->readingHeading() - offset;
    // Cleared before scrolling, so a request is served once, and a call back into this method
    // finds nothing to do.
    m_jump->setReadingHeading(std::nullopt);
    // A heading of the page's own rows needs no parse; one inside a container is ranked among
    // the outline's headings.
    std::optional<HeadingTarget> target = headingTarget(m_blocks, {location}, location);
    // With the location as the sole entry in the list, a nested heading's rank comes out as 0
    // whatever its true place, so such a result is worked out again from the full outline.
    if (!target || target->nested) {
        QList<qsizetype> headings;
        for (const MarkdownOutlineItem &item : MarkdownOutline::items(m_inputs.text.sliced(offset)))
            headings.append(item.range.location);
        target = headingTarget(m_blocks, headings, location);
    }
    // A lazily built page re-measures rows while it moves: the jump goes at once, so it lands on
    // the heading rather than where the heading was first guessed to be.
    if (target)
        scrollToBlock(target->blockID, !isLazy(), target->nested);
}

// Both lists must be in ascending order, as they are searched by bisection. The answer is empty
// for a negative location, one before the first block, or one that matches no heading.
std::optional<TolmReadingView::HeadingTarget>
TolmReadingView::headingTarget(const QList<MarkdownRenderer::PlacedBlock> &blocks,
                               const QList<qsizetype> &headingLocations, qsizetype location)
{
    if (location < 0)
        return std::nullopt;
    // The last block that starts at or before the heading.
    auto after = std::upper_bound(blocks.begin(), blocks.end(), location,
                                  [](qsizetype value, const MarkdownRenderer::PlacedBlock &b) { return value < b.location; });
    if (after == blocks.begin())
        return std::nullopt;
    // Several blocks may share a start, so those at exactly this location are walked backwards in
    // search of a heading.
    for (auto it = after; it != blocks.begin();) {
        --it;
        if (it->location != location)
            break;
        if (it->block.kind() == Block::Kind::heading)
            return HeadingTarget{it->id, std::nullopt};
    }
    const MarkdownRenderer::PlacedBlock &holder = *(after - 1);
    if (holder.block.kind() == Block::Kind::heading)
        return std::nullopt; // another heading: the location names none
    // Ranks the heading among those from the container's start. For a container at 100 and
    // headings at 40, 120 and 150, location 150 has rank 1. The rank must also be below the
    // container's own count of headings.
    const int rank = int(std::count_if(headingLocations.begin(), headingLocations.end(),
                                       [&](qsizetype h) { return h >= holder.location && h < location; }));
    if (!std::binary_search(headingLocations.begin(), headingLocations.end(), location)
        || rank >= TolmReadingBlocks::outlineHeadings(holder.block))
        return std::nullopt;
    return HeadingTarget{holder.id, rank};
}

// MARK: Find in the page

namespace {

// What a block reads as, for find: its texts as shown, a table's cells row by row.
QString blockFindText(const Block &block)
{
    if (const auto *table = block.as<MarkdownTable>()) {
        QStringList lines;
        for (const QStringList &row : QList<QStringList>{table->header} + table->rows) {
            QStringList cells;
            for (const QString &cell : row)
                cells.append(MarkdownRenderer::tableCell(cell, true).text());
            lines.append(cells.join(u'\t'));
        }
        return lines.join(u'\n');
    }
    return MarkdownRenderer::summary({block}).text();
}

} // namespace

// Besides returning the text, it refills m_findText and m_findStarts, which findBlockAt and
// paintFound use to read match offsets. Blocks "Title" and "Hello" give "Title\nHello" with starts
// 0 and 6.
QString TolmReadingView::findText() const
{
    m_findStarts.clear();
    m_findText.clear();
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        if (i > 0)
            m_findText += u'\n';
        m_findStarts.append(m_findText.size());
        m_findText += blockFindText(m_blocks[i].block);
    }
    return m_findText;
}

void TolmReadingView::bindFind(FindReplaceSession *session)
{
    m_findSession = session;
    if (!session)
        return;
    QPointer<TolmReadingView> self(this);
    session->setTextView(nullptr);
    // The page's text never changes under the session: every reveal shows the page afresh.
    session->onReveal = [self](std::optional<TextRange> current, const QList<TextRange> &all,
                               std::optional<TextRange>) {
        if (self)
            self->showMatches(current, all);
    };
    session->focusText = [self] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    };
    // Set after the callbacks are in place, so a reveal caused by the new text already reaches
    // this view.
    session->setText(findText());
}

// With starts 0 and 6, location 6 belongs to block 1 and location 5, the joining line feed, to
// block 0. It gives -1 when no starts are recorded.
int TolmReadingView::findBlockAt(qsizetype location) const
{
    const auto after = std::upper_bound(m_findStarts.begin(), m_findStarts.end(), location);
    return after == m_findStarts.begin() ? -1 : int(after - m_findStarts.begin() - 1);
}

void TolmReadingView::showMatches(std::optional<TextRange> current, const QList<TextRange> &all)
{
    // Stored before scrolling, because the scroll can lay out new rows, and laidOut then paints
    // them from these members.
    m_found = all;
    m_currentFound = current;
    if (current) {
        const int block = findBlockAt(current->location);
        if (block >= 0)
            scrollToBlock(block, false);
    }
    paintFound();
    // In a long block the match itself may still be out of sight: its line comes into view.
    if (!current)
        return;
    // Relies on paintFound having just marked the current match: the mark tells which text widget
    // holds it and at what offset.
    for (ReadingText *text : m_page->findChildren<ReadingText *>()) {
        for (const ReadingText::Found &found : text->found()) {
            if (!found.current)
                continue;
            const QRectF line = text->lineRect(found.location);
            const double top = text->mapTo(m_page, QPoint(0, 0)).y() + line.top();
            const double visible = verticalScrollBar()->value();
            const double height = viewport()->height();
            // A line already fully in view causes no scroll. Otherwise it is placed 0.3 down the
            // viewport: a line at 5000 in a height of 800 scrolls to 4760.
            if (top < visible || top + line.height() > visible + height)
                scrollTo(top - 0.3 * height, false);
            return;
        }
    }
}

// Marks matches in the rows that have views. Offsets in the find text do not map directly to a
// row's widgets, so each match's wording is looked up in the row's texts in order.
void TolmReadingView::paintFound()
{
    const OrvelWritingPalette palette = m_inputs.theme.palette();
    const QColor colour = withOpacity(palette.accent, 0.25);
    const QColor currentColour = withOpacity(palette.accent, 0.6);
    qsizetype next = 0; // matches are in text order, rows in block order
    for (const TolmReadingPage::Row &row : m_page->rows()) {
        if (row.blockID < 0 || !row.built || !row.widget)
            continue;
        const qsizetype start = row.blockID < m_findStarts.size() ? m_findStarts[row.blockID] : 0;
        // A block's range ends where the next one starts, so it takes in the joining line feed;
        // the last block runs to the end of the text.
        const qsizetype end = row.blockID + 1 < m_findStarts.size() ? m_findStarts[row.blockID + 1] : m_findText.size();
        // Also passes over matches that belong to unbuilt rows skipped above.
        while (next < m_found.size() && m_found[next].location < start)
            ++next;
        // The row's texts take its matches in order: each match is sought, as found, after the one before.
        const QList<ReadingText *> texts = row.widget->findChildren<ReadingText *>();
        QList<QList<ReadingText::Found>> marks(texts.size());
        qsizetype text = 0, from = 0;
        for (qsizetype k = next; k < m_found.size() && m_found[k].location < end; ++k) {
            const TextRange match = m_found[k];
            const QStringView wanted = QStringView(m_findText).mid(match.location, match.length);
            // The search resumes after the previous match in the same text and from the start in
            // later ones. In "one one", the first match is found at 0 and the second, sought from
            // 3, at 4. A match that no single text contains stays unpainted and leaves the
            // position as it was.
            for (qsizetype t = text; t < texts.size() && !wanted.isEmpty(); ++t) {
                const qsizetype at = texts[t]->text().text().indexOf(wanted, t == text ? from : 0);
                if (at < 0)
                    continue;
                marks[t].append({at, wanted.size(), m_currentFound && *m_currentFound == match});
                text = t;
                from = at + wanted.size();
                break;
            }
        }
        // Texts without a match get an empty list, which replaces the marks of an earlier search.
        for (qsizetype t = 0; t < texts.size(); ++t)
            texts[t]->setFound(marks[t], colour, currentColour);
    }
}
