/*
 * Draws a small document page that shows how the current settings will look, and keeps it in step
 * with them. A change in the stored defaults or a switch between Write and Read ends in rebuild(),
 * which renders the caret and the formatting bar into pictures, resets the note, fits the page
 * height and asks for a repaint. The page widget then paints from those pictures and from the
 * preview's getters, which read the store afresh. A timer repaints the page for the blink, and the
 * clock decides which caret picture is used. The static functions at the end hold the arithmetic
 * and need no widget.
 */
#include "Tolm/Settings/TolmSettingsPreview.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Editor/TolmFormatBar.h"
#include "Tolm/Window/TolmWindowFrame.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "VarneEditorKit/Formatting/EditorFormattingState.h"
#include "Tolm/Settings/TolmSettingsControls.h"
#include "Tolm/Settings/TolmSettingsStore.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace TolmSettingsKeys;

namespace {

QColor previewAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

// Seconds from 1 January 1970 to 1 January 2001, the clock the blink keeps step with.
constexpr qint64 referenceDateMsecs = 978307200000;

// Paints the page but keeps no settings of its own: each paint asks the preview for theme, face,
// size and modes. It relies on rebuild() having made the caret and bar pictures before the first
// paint, which the preview's constructor sees to.
class SamplePage : public QWidget
{
public:
    explicit SamplePage(TolmSettingsPreview *preview) : QWidget(preview), m_preview(preview)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The height is whatever relayout() last fixed, so only the width is a real hint.
    QSize sizeHint() const override { return {260, height()}; }

    static constexpr double headerHeight = 30;
    // 180 for the text itself plus 12 above and 12 below; paintEvent() repeats the 180 and the
    // upper 12, so these must change together.
    static constexpr double textHeight = 180 + 24;
    static constexpr double barHeight = 30;

    // The sum is cut to a whole number: 30 + 0.5 + 204 gives 234, and 264 with the bar. It has to
    // run again whenever showsFormatBar() may have changed.
    void relayout() { setFixedHeight(int(headerHeight + 0.5 + textHeight + (m_preview->showsFormatBar() ? barHeight : 0))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TolmTheme theme = m_preview->theme();
        const OrvelWritingPalette palette = theme.palette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        QPainterPath shape;
        shape.addRoundedRect(bounds, 10, 10);
        p.fillPath(shape, palette.page);
        p.save();
        // The clip keeps the header rule and the bar inside the rounded corners.
        p.setClipPath(shape);

        // Header.
        p.setOpacity(m_preview->headerFaded() ? 0.3 : 1);
        p.setPen(palette.secondary);
        const QRectF header(12, 8, bounds.width() - 24, headerHeight - 16);
        p.setFont(PlatformFonts::monospacedSystemFont(11));
        p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("tolm-draft.md"));
        p.setFont(PlatformFonts::systemFont(11));
        p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("412 words"));
        // Full opacity comes back before the rule, text and bar are drawn, so fading touches the
        // two header labels only.
        p.setOpacity(1);
        p.fillRect(QRectF(0, headerHeight, bounds.width(), 0.5), previewAlpha(palette.ink, 0.1));

        // Text.
        const QRectF area(16, headerHeight + 0.5 + 12, bounds.width() - 32, 180);
        paintText(p, area, palette);

        if (m_preview->showsFormatBar())
            paintBar(p, QRectF(0, headerHeight + 0.5 + textHeight, bounds.width(), barHeight));
        // Dropping the rounded clip first leaves the outline uncut. Its 0.25 inset is half the pen
        // width, which keeps the whole stroke within the widget.
        p.restore();
        p.setPen(QPen(previewAlpha(TolmSettingsColours::primary(TolmSettingsColours::of(this)), 0.14), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
    }

private:
    // Joins the sentences into one string with a format range for each, lays it out by hand to
    // control width and line spacing, then draws the caret picture over the room reserved for it.
    // In Read view caretAt stays -1, so no room is made and no caret is drawn.
    void paintText(QPainter &p, const QRectF &area, const OrvelWritingPalette &palette)
    {
        const int s = m_preview->sampleSize();
        const QFont font = m_preview->face().nsFont(s);
        const bool reading = m_preview->reading();
        // Both pictures have the same size, so the text does not shift as the caret blinks.
        const QPixmap &caret =
            m_preview->caretPicture(m_preview->caretShownAt(QDateTime::currentMSecsSinceEpoch()));
        const double caretWidth = caret.width() / caret.devicePixelRatio();

        QString text;
        QList<QTextLayout::FormatRange> formats;
        int caretAt = -1;
        const QStringList &sentences = TolmSettingsPreview::sentences();
        for (int i = 0; i < sentences.size(); ++i) {
            QTextCharFormat f;
            f.setForeground(m_preview->dimmed(i) ? palette.focusDim : palette.ink);
            // The range starts at the length before the append, so it covers the sentence without
            // the space that follows. The second sentence, for example, starts at 23 and is 36
            // long, which puts the caret's room at 59.
            formats.append({int(text.size()), int(sentences[i].size()), f});
            text += sentences[i];
            if (!reading && i == TolmSettingsPreview::caretSentence) {
                // The caret takes its own room: a space widened to the picture's width.
                caretAt = int(text.size());
                QTextCharFormat room;
                QFont roomFont = font;
                // Absolute letter spacing is added to the glyph's advance, so the difference makes
                // the space exactly as wide as the caret. With a space of 4 and a caret of 3 the
                // spacing is -1.
                roomFont.setLetterSpacing(QFont::AbsoluteSpacing,
                                          caretWidth - QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
                room.setFont(roomFont);
                formats.append({caretAt, 1, room});
                text += QLatin1Char(' ');
            }
            text += QLatin1Char(' ');
        }
        QTextLayout layout(text, font);
        layout.setFormats(formats);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        // The area is 260 - 32 = 228 wide, so a factor of 0.86 wraps the lines at about 196.
        const double frameWidth = area.width() * m_preview->measureFactor();
        const double spacing = TolmSettingsPreview::lineSpacing(s);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(frameWidth);
            line.setPosition(QPointF(0, y));
            y += line.height() + spacing;
        }
        layout.endLayout();
        // The loop adds spacing after the last line too; it is taken off here so that centring
        // uses the visible height. Text taller than the area stays at the top, because the offset
        // is never below 0.
        const double textHeight = std::max(0.0, y - spacing);
        double top = area.top();
        if (m_preview->centresText())
            top += std::max(0.0, (area.height() - textHeight) / 2);
        p.save();
        // Large type may need more than 180, and the clip stops it from running into the bar or
        // below the page.
        p.setClipRect(area);
        layout.draw(&p, QPointF(area.left(), top));
        if (caretAt >= 0) {
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                // Text positions run through the whole string, so the caret belongs to the one
                // line whose range, end excluded, holds caretAt.
                if (caretAt < line.textStart() || caretAt >= line.textStart() + line.textLength())
                    continue;
                const double x = area.left() + line.cursorToX(caretAt);
                // The picture hangs from the baseline: its lower edge sits caretDrop() below it.
                // At sample size 15 that is 3.3 below.
                const double baseline = top + line.y() + line.ascent();
                const double h = caret.height() / caret.devicePixelRatio();
                p.drawPixmap(QPointF(x, baseline - h + TolmSettingsPreview::caretDrop(s)), caret);
            }
        }
        p.restore();
    }

    void paintBar(QPainter &p, const QRectF &row)
    {
        // The formatting bar laid out at least the window's minimum width and wide enough for its
        // full row (so drawn), scaled about the middle of its leading edge and never enlarged.
        const QPixmap &bar = m_preview->formatBarPicture();
        const double laidOut = bar.deviceIndependentSize().width();
        // A bar laid out 520 wide in a row of 260 is drawn at 0.5; one narrower than the row keeps
        // its size.
        const double scale = std::min(row.width() / laidOut, 1.0);
        p.save();
        p.translate(row.left(), row.top() + row.height() / 2);
        p.scale(scale, scale);
        p.drawPixmap(QPointF(0, -row.height() / 2), bar);
        p.restore();
    }

    TolmSettingsPreview *m_preview;
};

} // namespace

// The order matters: caretSentence is an index into this list, and dimmed() leaves that same index
// undimmed.
const QStringList &TolmSettingsPreview::sentences()
{
    static const QStringList all = {QStringLiteral("A tolm invites you in."),
                                    QStringLiteral("The next sentence keeps you reading."),
                                    QStringLiteral("Every word earns its place.")};
    return all;
}

// The page, note, mode switch and formatting bar must all exist before the closing rebuild(),
// which uses them without null checks. The widgets, timer and formatting state are children of the
// preview, which deletes them.
TolmSettingsPreview::TolmSettingsPreview(QWidget *parent) : QWidget(parent), m_defaults(UserDefaults::standard())
{
    setObjectName(QStringLiteral("settingsPreview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->addWidget(
        tolmSettingsLabel(QStringLiteral("Preview"), PlatformFonts::systemFont(13, QFont::DemiBold), TolmTextStyle::primary));
    heading->addStretch(1);
    m_modes = new TolmSegmented(
        QString(), {{QStringLiteral("Write"), QStringLiteral("write")}, {QStringLiteral("Read"), QStringLiteral("read")}},
        TolmBinding<QString>{[this] { return m_reading ? QStringLiteral("read") : QStringLiteral("write"); },
                             [this](const QString &tag) { setReading(tag == QLatin1String("read")); }},
        true, TolmSegmented::Style::segmented, this);
    heading->addWidget(m_modes);
    column->addLayout(heading);
    m_page = new SamplePage(this);
    column->addWidget(m_page);
    m_note = tolmSettingsLabel(QString(), PlatformFonts::systemFont(11), TolmTextStyle::secondary, this);
    m_note->setObjectName(QStringLiteral("previewNote"));
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    column->addStretch(1);

    // No text view reports into this state, so the bar shows no format as on; it takes no input.
    m_formattingState = new EditorFormattingState(this);
    // Never shown (so it never takes a showing of the bar's first-run hint): laid out at the
    // window's minimum width when it is rendered.
    m_formatBar = new TolmFormatBar(theme(), m_formattingState, this);
    m_formatBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_formatBar->setGeometry(0, 0, int(TolmWindowFrame::minimumSize.width()), TolmFormatBar::stripHeight);
    m_formatBar->hide();

    m_blink = new QTimer(this);
    m_blink->setInterval(blinkMilliseconds);
    // A tick only repaints; qOverload picks the update() that takes no arguments.
    connect(m_blink, &QTimer::timeout, m_page, qOverload<>(&QWidget::update));
    m_blink->start();
    connect(&m_defaults, &UserDefaults::changed, this, &TolmSettingsPreview::rebuild);
    rebuild();
}

TolmSettingsPreview::~TolmSettingsPreview() = default;

// The new mode is stored before the buttons are set, so a call that comes back with the same mode
// returns at once. Segment 1 is Read, matching the order given in the constructor.
void TolmSettingsPreview::setReading(bool reading)
{
    if (m_reading == reading)
        return;
    m_reading = reading;
    for (int i = 0; i < m_modes->segments().size(); ++i)
        m_modes->segments()[i]->setChecked((i == 1) == reading);
    rebuild();
}

void TolmSettingsPreview::rebuild()
{
    // Both pictures are made once per build; a blink tick only chooses between them.
    const TolmSettingsStore store(m_defaults);
    const TolmCaret caret = store.caret();
    const int h = caretHeight(sampleSize());
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the pictures are made at twice the logical size.
    const double scale = screen ? screen->devicePixelRatio() : 2;
    const QSizeF frame = TolmCaretMark::frameSize(caret, h);
    auto picture = [&](const QColor &colour) {
        // One extra point of width is left clear before the mark, which is painted from x = 1. A
        // frame 2 wide and 17 high at scale 2 gives 6 by 34 pixels.
        QPixmap image(QSize(int(std::ceil((frame.width() + 1) * scale)), int(std::ceil(h * scale))));
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        TolmCaretMark::paint(p, QPointF(1, 0), caret, colour, h);
        return image;
    };
    m_caretVisible = picture(caret.colour.resolve(theme()));
    // A blank picture of the same size stands for the off phase, so painting needs no special
    // case.
    m_caretHidden = picture(Qt::transparent);
    m_formatBar->setTheme(theme());
    // Laid out at the window's minimum width, where the full row fits.
    const int barWidth = std::max(int(TolmWindowFrame::minimumSize.width()), m_formatBar->sizeHint().width());
    m_formatBar->setGeometry(0, 0, barWidth, TolmFormatBar::stripHeight);
    // The bar is hidden, so its children are placed now rather than by a later layout pass;
    // otherwise render() could catch them at old positions.
    if (QLayout *layout = m_formatBar->layout())
        layout->activate();
    m_formatBarPicture = QPixmap(QSize(int(barWidth * scale), int(TolmFormatBar::stripHeight * scale)));
    m_formatBarPicture.setDevicePixelRatio(scale);
    m_formatBarPicture.fill(Qt::transparent);
    m_formatBar->render(&m_formatBarPicture, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    m_note->setText(note());
    // The cast holds because the constructor puts nothing but a SamplePage in m_page. The explicit
    // update() is still needed, since an unchanged height causes no repaint.
    static_cast<SamplePage *>(m_page)->relayout();
    m_page->update();
}

TolmTheme TolmSettingsPreview::theme() const
{
    return TolmTheme::stored(m_defaults);
}

// Read and Write have separate stored faces, and a value that is not recognised falls back to
// serif or duo.
TolmFace TolmSettingsPreview::face() const
{
    const TolmSettingsStore store(m_defaults);
    if (m_reading)
        return TolmFace::fromRaw(store.string(readingFace)).value_or(TolmFace::serif);
    return TolmFace::fromRaw(store.string(writingFace)).value_or(TolmFace::duo);
}

int TolmSettingsPreview::sampleSize() const
{
    return sampleSize(TolmSettingsStore(m_defaults).number(fontSize), m_reading);
}

double TolmSettingsPreview::measureFactor() const
{
    return measureFactor(TolmSettingsStore(m_defaults).string(measure));
}

QString TolmSettingsPreview::note() const
{
    const TolmSettingsStore store(m_defaults);
    return note(m_reading, store.boolean(focusMode), store.boolean(typewriterMode), store.boolean(fadeChrome));
}

bool TolmSettingsPreview::headerFaded() const
{
    return !m_reading && TolmSettingsStore(m_defaults).boolean(fadeChrome);
}

bool TolmSettingsPreview::showsFormatBar() const
{
    return !m_reading && TolmSettingsStore(m_defaults).boolean(TolmSettingsKeys::formatBar);
}

bool TolmSettingsPreview::centresText() const
{
    return !m_reading && TolmSettingsStore(m_defaults).boolean(typewriterMode);
}

// Only Focus mode in Write view dims, and the sentence with the caret is spared.
bool TolmSettingsPreview::dimmed(int index) const
{
    return !m_reading && TolmSettingsStore(m_defaults).boolean(focusMode) && index != caretSentence;
}

// Counts whole blink periods since the reference date and shows the caret in the even ones: 0 to
// 549 ms after it is shown, 550 to 1099 is hidden. The phase comes from the clock, so it does not
// depend on when the timer started or on a late tick.
bool TolmSettingsPreview::caretShownAt(qint64 msecsSinceEpoch) const
{
    if (AccessibilitySettings::reduceMotion())
        return true;
    const qint64 n = (msecsSinceEpoch - referenceDateMsecs) / blinkMilliseconds;
    return n % 2 == 0;
}

// Read view adds one to the stored size before scaling to 0.9 and rounding: 17 gives 15 in Write
// (15.3) and 16 in Read (16.2).
int TolmSettingsPreview::sampleSize(double fontSize, bool reading)
{
    return int(std::round((fontSize + (reading ? 1 : 0)) * 0.9));
}

// An unrecognised value counts as normal, while wide and full both fill the sample's text area.
double TolmSettingsPreview::measureFactor(const QString &storedMeasure)
{
    switch (TolmMeasure::fromRaw(storedMeasure).value_or(TolmMeasure::normal).value) {
    case TolmMeasure::narrow: return 0.72;
    case TolmMeasure::normal: return 0.86;
    case TolmMeasure::wide:
    case TolmMeasure::full: break;
    }
    return 1.0;
}

// Read view ignores the three aids altogether. In Write view the sentences for the aids that are
// on are joined in a fixed order, with a separate text when none is.
QString TolmSettingsPreview::note(bool reading, bool focusMode, bool typewriterMode, bool fadeChrome)
{
    if (reading)
        return QStringLiteral("Read view uses the reading font, one size up. Writing aids do not apply here.");
    QStringList parts;
    if (focusMode)
        parts << QStringLiteral("Other sentences are dimmed.");
    if (typewriterMode)
        parts << QStringLiteral("Typewriter keeps the line centred.");
    if (fadeChrome)
        parts << QStringLiteral("Chrome fades while typing.");
    return parts.isEmpty() ? QStringLiteral("All writing aids are off.") : parts.join(QLatin1Char(' '));
}

// Rounded to a whole number because rebuild() sizes the picture from it: 15 gives 17.25, so 17.
int TolmSettingsPreview::caretHeight(int sampleSize)
{
    return int(std::round(sampleSize * 1.15));
}

double TolmSettingsPreview::caretDrop(int sampleSize)
{
    return sampleSize * 0.22;
}

// Extra space between lines, on top of each line's own height: 8.25 at sample size 15.
double TolmSettingsPreview::lineSpacing(int sampleSize)
{
    return sampleSize * 0.55;
}
