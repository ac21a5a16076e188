/*
 * Builds the writing aids pane and the pieces in it: category switches, a legend of the marks, an
 * editor for custom patterns, the list of ignored words and the acknowledgements panel. build()
 * reads the stored settings and creates the controls, which write straight back to user defaults.
 * A changed key then takes one of two paths: rebuildsOn() says whether the whole pane is made
 * again, and followChange() updates the patterns editor or the ignored words in place. That split
 * keeps the caret of somebody typing patterns. The acknowledgements panel is a separate window
 * that outlives the pane.
 */
#include "Tolm/Settings/TolmWritingAidsTab.h"

#include "Platform/UserDefaults.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Settings/TolmSettingsControls.h"
#include "Tolm/Controls/TolmSwitch.h"
#include "UIComponents/KeyboardAccess.h"
#include "UIComponents/PlainTextField.h"
#include "WritingAids/WritingAids.h"
#include "WritingAids/WritingAidsWordLists.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QGuiApplication>
#include <QVBoxLayout>

// The two sentence lengths share one text that names both ranges: 21 to 30 words is the long one,
// 31 and up the very long one. The empty string at the end is reached only by a value outside the
// listed cases.
QString writingAidDetail(WritingAidCategory category)
{
    switch (category) {
    case WritingAidCategory::filler:
        return QStringLiteral("Words that often add nothing, such as basically, really and very.");
    case WritingAidCategory::hedge:
        return QStringLiteral("Words that soften a claim, such as perhaps, somewhat and I think.");
    case WritingAidCategory::redundancy:
        return QStringLiteral("Phrases that say one thing twice, such as mutual agreement.");
    case WritingAidCategory::cliche:
        return QStringLiteral("Worn phrases, such as at the end of the day.");
    case WritingAidCategory::complexWord:
        return QStringLiteral("Where a plainer word exists, with a suggestion.");
    case WritingAidCategory::passive:
        return QStringLiteral("A form of \u201Cbe\u201D with a participle, such as was written. Often fine.");
    case WritingAidCategory::adverb:
        return QStringLiteral("Words ending in -ly that the language tagger of this computer calls adverbs.");
    case WritingAidCategory::repeatedWord:
        return QStringLiteral("The same word twice in a row.");
    case WritingAidCategory::longSentence:
    case WritingAidCategory::veryLongSentence:
        return QStringLiteral("21 to 30 words, and 31 or more, tinted.");
    case WritingAidCategory::custom:
        return QStringLiteral("Your own patterns, below.");
    }
    return {};
}

namespace {

// Both functions capture the key by value, so the binding may outlive the caller's string. The
// getter asks the defaults at each call, and the fallback serves reading only; it is never
// written.
TolmBinding<bool> boolKey(const QString &key, bool fallback)
{
    return {[key, fallback] { return UserDefaults::standard().boolValue(key, fallback); },
            [key](const bool &v) { UserDefaults::standard().setValue(key, v); }};
}

// Only turns the key names into the platform's own notation for display. It registers no shortcut.
QString shortcut(const char *key)
{
    return QKeySequence(QString::fromLatin1(key)).toString(QKeySequence::NativeText);
}

// A small sample of one mark for the legend: a tinted band, or the word "word" struck through or
// underlined. The kind decides both the fixed size and the drawing, so a new kind needs both.
class Swatch : public QWidget
{
public:
    enum class Kind { band, struck, underlined };
    Swatch(Kind kind, QColor colour) : m_kind(kind), m_colour(colour)
    {
        if (kind == Kind::band)
            setFixedSize(10, 8);
        else {
            // The font is set before measuring, because the fixed size comes from its metrics. The
            // 2 extra pixels of height leave room for the underline, which is drawn below the
            // baseline.
            setFont(PlatformFonts::systemFont(10.5));
            setFixedSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("word")) + 1,
                         QFontMetrics(font()).height() + 2);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = TolmSettingsColours::of(this);
        if (m_kind == Kind::band) {
            // The tint goes on a copy, so the stored colour stays opaque from one paint to the
            // next.
            QColor c = m_colour;
            c.setAlphaF(0.35);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(rect()), 2, 2);
            return;
        }
        p.setPen(TolmSettingsColours::primary(a));
        p.setFont(font());
        const QFontMetricsF fm(font());
        // Drawing text at a point places its baseline there, so the ascent is what brings the top
        // of the letters to the widget's top.
        p.drawText(QPointF(0, fm.ascent()), QStringLiteral("word"));
        const double width = fm.horizontalAdvance(QStringLiteral("word"));
        if (m_kind == Kind::struck) {
            p.setPen(QPen(TolmSettingsColours::secondary(a), 1));
            // Half the x-height above the baseline, through the middle of the small letters: with
            // an ascent of 10 and an x-height of 6 the line is at 7.
            const double y = fm.ascent() - fm.xHeight() / 2;
            p.drawLine(QPointF(0, y), QPointF(width, y));
        } else {
            p.setPen(QPen(m_colour, 1.2));
            // Two below the baseline: at 12 for an ascent of 10.
            const double y = fm.ascent() + 2;
            p.drawLine(QPointF(0, y), QPointF(width, y));
        }
    }

private:
    Kind m_kind;
    QColor m_colour;
};

// The platform's system colours of the legend; fixed, not from the writing palette.
const QColor teal(48, 176, 199);
const QColor green(52, 199, 89);
const QColor orange(255, 149, 0);
const QColor red(255, 59, 48);

} // namespace

// One category as a switch beside its title and detail. Two conditions feed it: "enabled" is
// whether the aids are on as a whole, "available" whether this category can be used here. The
// switch works only when both hold, but only a missing category changes the detail text.
WritingAidsCategoryToggle::WritingAidsCategoryToggle(WritingAidCategory category, const WritingAidsSettings &settings,
                                                     bool available, bool enabled, QWidget *parent)
    : QWidget(parent), m_category(category)
{
    setObjectName(WritingAidCategories::rawValue(category));
    const QString title = WritingAidCategories::title(category);
    // An unavailable category says so in place of its description, and the same text goes to
    // assistive technology below.
    const QString second = available ? writingAidDetail(category) : writingAidUnavailable;
    // The stored setting of an unavailable category is shown as it is and left alone.
    const bool switchable = enabled && available;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The functions hold their own copy of the settings, so they do not depend on the caller's
    // reference staying alive.
    TolmBinding<bool> isOn{[settings, category] { return settings.isOn(category); },
                           [settings, category](const bool &on) { settings.set(category, on); }};
    m_toggle = new TolmSwitch(std::move(isOn), TolmTheme::stored(UserDefaults::standard()), switchable, this);
    m_toggle->setAccessibleName(title);
    m_toggle->setAccessibleDescription(second);
    row->addWidget(m_toggle, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(tolmSettingsLabel(title, PlatformFonts::systemFont(13), TolmTextStyle::primary));
    m_detail = tolmSettingsLabel(second, PlatformFonts::systemFont(11), TolmTextStyle::secondary);
    m_detail->setWordWrap(true);
    m_detail->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lines->addWidget(m_detail);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    // Disabling the whole widget also disables its labels, so title and detail follow the switch.
    setEnabled(switchable);
}

// Returned without a parent: the caller has to put it in a layout or otherwise take ownership, as
// build() does.
QWidget *writingAidsLegend()
{
    auto *legend = new QWidget;
    legend->setObjectName(QStringLiteral("writingAidsLegend"));
    auto *column = new QVBoxLayout(legend);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(7);
    QFont heading = PlatformFonts::systemFont(10.5, QFont::DemiBold);
    heading.setCapitalization(QFont::AllUppercase);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    column->addWidget(tolmSettingsLabel(QStringLiteral("On the page"), heading, TolmTextStyle::secondary));
    auto *bands = new QHBoxLayout;
    bands->setSpacing(9);
    const QList<std::pair<QString, QColor>> bandList = {{QStringLiteral("Short"), teal},
                                                        {QStringLiteral("Medium"), green},
                                                        {QStringLiteral("Long"), orange},
                                                        {QStringLiteral("Very long"), red}};
    for (const auto &[name, colour] : bandList) {
        auto *band = new QHBoxLayout;
        band->setSpacing(4);
        band->addWidget(new Swatch(Swatch::Kind::band, colour));
        band->addWidget(tolmSettingsLabel(name, PlatformFonts::systemFont(9.5), TolmTextStyle::secondary));
        bands->addLayout(band);
    }
    bands->addStretch(1);
    column->addLayout(bands);
    // Captures by reference, which holds because it is called only inside this function, while the
    // column pointer is in scope. Each call adds one row with a sample and its explanation.
    auto example = [&](Swatch::Kind kind, QColor colour, const QString &text) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new Swatch(kind, colour));
        row->addWidget(tolmSettingsLabel(text, PlatformFonts::systemFont(10.5), TolmTextStyle::secondary));
        row->addStretch(1);
        column->addLayout(row);
    };
    // A struck sample takes its line colour from the settings colours when painting, so an invalid
    // QColor is enough here.
    example(Swatch::Kind::struck, QColor(), QStringLiteral("may be removable"));
    example(Swatch::Kind::underlined, teal, QStringLiteral("point at an underline to name it"));
    QLabel *hint = tolmSettingsLabel(
        QStringLiteral("Right-click any mark to ignore it here, always ignore it, or turn off that aid."),
        PlatformFonts::systemFont(10.5), TolmTextStyle::secondary);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return legend;
}

// Edits the custom patterns as plain text, one per line, and saves at each change without a
// button. The constructor loads the text, then connects the saving, then shows the notice for what
// was loaded.
WritingAidsPatternsEditor::WritingAidsPatternsEditor(const WritingAidsSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    m_editor = new PlainTextField(this);
    m_editor->setObjectName(QStringLiteral("customPatterns"));
    m_editor->setAccessibleName(QStringLiteral("Custom writing patterns"));
    m_editor->setFont(PlatformFonts::monospacedSystemFont(12));
    m_editor->setMinimumHeight(72);
    m_editor->setMaximumHeight(120);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(4);
    const Appearance a = TolmSettingsColours::of(parent);
    QColor fill = TolmSettingsColours::primary(a);
    fill.setAlphaF(0.04);
    // The colours are written into the style sheet as they are now. The HexArgb form matters for
    // the fill: an alpha of 0.04 becomes the leading 0a in the name, while the default form of
    // name() would drop it and give a solid background.
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 6px; }")
                                .arg(fill.name(QColor::HexArgb), TolmSettingsColours::primary(a).name(QColor::HexArgb)));
    // Loaded before textChanged is connected, so opening the pane writes nothing back to the
    // defaults.
    m_editor->setPlainText(UserDefaults::standard().stringValue(m_settings.customPatternsKey()));
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        const QString key = m_settings.customPatternsKey();
        // Writes only a real difference. When refresh() puts the stored text into the editor,
        // textChanged fires too, and without this test the value just read would be written again.
        if (UserDefaults::standard().stringValue(key) != text)
            UserDefaults::standard().setValue(key, text);
        showNotice();
    });
    column->addWidget(m_editor);
    QLabel *help = tolmSettingsLabel(QStringLiteral("One per line. A phrase is marked; -phrase is never marked, even when "
                                                    "a list has it; /pattern/ is a regular expression."),
                                     PlatformFonts::systemFont(11), TolmTextStyle::secondary);
    help->setWordWrap(true);
    column->addWidget(help);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("patternsNotice"));
    m_notice->setFont(PlatformFonts::systemFont(11));
    m_notice->setWordWrap(true);
    QPalette warning = m_notice->palette();
    warning.setColor(QPalette::WindowText, orange);
    m_notice->setPalette(warning);
    column->addWidget(m_notice);
    // Patterns refused in an earlier session are reported as soon as the pane opens, not only
    // after the next edit.
    showNotice();
}

// Parses the text and lists what the parser refused, or returns an empty string when it refused
// nothing. Refused entries A and B give a notice starting "Not used: A, B. ". The length limit
// comes from the parser's own constant, so the sentence follows if that changes.
QString WritingAidsPatternsEditor::rejectionNotice(const QString &text)
{
    const QStringList rejected = WritingAidsCustomPatterns::parsing(text).rejected;
    if (rejected.isEmpty())
        return {};
    return QStringLiteral("Not used: ") + rejected.join(QStringLiteral(", "))
           + QStringLiteral(". A pattern must compile and be at most ")
           + QString::number(WritingAidsCustomPatterns::maximumRegexLength) + QStringLiteral(" characters.");
}

void WritingAidsPatternsEditor::showNotice()
{
    // The text is never changed here: refused lines stay where the writer typed them.
    const QString notice = rejectionNotice(m_editor->toPlainText());
    m_notice->setText(notice);
    // An empty notice is hidden, not just blank, so it takes no space below the help text.
    m_notice->setVisible(!notice.isEmpty());
}

// Brings in a value stored from elsewhere. The comparison matters most for the writer's own
// typing: that text is already stored, so the editor is left alone, whereas setPlainText() would
// move the caret to the start and clear the undo history.
void WritingAidsPatternsEditor::refresh()
{
    const QString stored = UserDefaults::standard().stringValue(m_settings.customPatternsKey());
    if (m_editor->toPlainText() != stored)
        m_editor->setPlainText(stored);
}

// Shows the ignored words as one wrapped line of text with a button to clear them. The words last
// shown are kept in m_words, so that refresh() can tell whether anything has changed.
WritingAidsIgnoredWords::WritingAidsIgnoredWords(const WritingAidsSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("ignoredWords"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    m_text = tolmSettingsLabel(QString(), PlatformFonts::systemFont(12), TolmTextStyle::primary);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1, Qt::AlignBaseline);
    row->addSpacing(8);
    auto *clear = new TolmDrawnButton(this);
    clear->setText(QStringLiteral("Clear"));
    clear->setAccessibleName(clear->text());
    clear->setFont(PlatformFonts::systemFont(11.5));
    clear->setFixedHint(QSize(56, 22));
    OrvelKit::takeKeyboardFocus(clear, 5, Qt::TabFocus);
    clear->setPainter([](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
        const Appearance a = TolmSettingsColours::of(&b);
        p.setRenderHint(QPainter::Antialiasing);
        // The button is drawn by hand, so its disabled look has to be drawn too. It applies when
        // the list is empty, as show() then disables the button.
        p.setOpacity(b.isEnabled() ? 1 : 0.45);
        QColor fill = TolmSettingsColours::primary(a);
        fill.setAlphaF(0.07);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p.setPen(TolmSettingsColours::primary(a));
        p.setFont(b.font());
        p.drawText(r, Qt::AlignCenter, b.text());
    });
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // The key goes; it is not set to an empty list.
        UserDefaults::standard().remove(m_settings.ignoredKey());
        // Empties the display at once, without waiting for a change to be reported. A later
        // refresh() that reads an empty list then finds nothing to do.
        show({});
    });
    m_clear = clear;
    row->addWidget(clear, 0, Qt::AlignBaseline);
    // Must come last: show() uses both the label and m_clear, which are set only above.
    show(m_settings.ignored());
}

// Reads the stored list again and touches the label and button only when it differs from what is
// shown. The comparison includes order, so the same words in another order are shown anew.
void WritingAidsIgnoredWords::refresh()
{
    const QStringList stored = m_settings.ignored();
    if (stored != m_words)
        show(stored);
}

// Displays a list of words; despite its name it does not make the widget visible as
// QWidget::show() does. The constructor, the Clear button and refresh() all come through here, so
// m_words, the button and the text change together.
void WritingAidsIgnoredWords::show(const QStringList &words)
{
    m_words = words;
    m_clear->setEnabled(!words.isEmpty());
    if (words.isEmpty()) {
        m_text->setText(QStringLiteral("Nothing ignored yet. Right-click a mark to ignore it."));
        tolmSetLabelStyle(m_text, TolmTextStyle::secondary);
    } else {
        // The style is set in both branches because the same label is reused: after the grey hint
        // for an empty list, the words need the primary style back.
        m_text->setText(words.join(QStringLiteral(", ")));
        tolmSetLabelStyle(m_text, TolmTextStyle::primary);
    }
}

namespace WritingAidsAcknowledgements {

namespace {
// Holds the one panel. It is null until the panel is first shown, and would turn null again if the
// panel were deleted.
QPointer<QPlainTextEdit> &stored()
{
    static QPointer<QPlainTextEdit> panel;
    return panel;
}
} // namespace

// Gives the panel without creating it, so it is null before the first show(). A panel that was
// closed is still returned, only hidden.
QWidget *panel()
{
    return stored();
}

// Builds the panel at the first call and reuses it afterwards. The licence text is therefore read
// once, and later calls keep the size and position the panel was left with.
void show()
{
    QPointer<QPlainTextEdit> &p = stored();
    if (!p) {
        const QString text = WritingAidsWordLists::licenceText().value_or(
            QStringLiteral("The word-list licences could not be found in this copy of the app."));
        p = new QPlainTextEdit;
        // Closing only hides the panel, which is what lets the next call bring the same one back.
        p->setAttribute(Qt::WA_DeleteOnClose, false);
        p->setWindowFlag(Qt::Tool);
        p->setWindowTitle(QStringLiteral("Writing Aids Acknowledgements"));
        p->setReadOnly(true);
        p->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        p->setFont(PlatformFonts::monospacedSystemFont(11));
        p->document()->setDocumentMargin(12);
        p->setPlainText(text);
        p->resize(620, 560);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            p->move(screen->availableGeometry().center() - QPoint(310, 280));
    }
    p->show();
    p->raise();
    p->activateWindow();
}

} // namespace WritingAidsAcknowledgements

// start() is called here and not left to the base constructor: while a base is being constructed,
// virtual calls do not reach the overrides of this class, such as build().
TolmWritingAidsTab::TolmWritingAidsTab(QWidget *parent) : TolmSettingsPane(false, parent, height)
{
    setObjectName(QStringLiteral("writingAidsTab"));
    start();
}

// Says whether a changed key calls for building the pane again. True is the answer for keys the
// base pane names, for the settings prefix itself and for keys below it. The dot keeps out
// lookalikes: with a prefix "aids", "aids.x" counts but "aidsx" does not.
bool TolmWritingAidsTab::rebuildsOn(const QString &key) const
{
    // The patterns editor follows its own key; rebuilding it would take the writer's caret away.
    const WritingAidsSettings &settings = WritingAidsSettings::tolm();
    // Tested first, so that neither the prefix nor the base pane can ask for a rebuild on these
    // two. followChange() handles them in place instead, and the two methods must name the same
    // keys.
    if (key == settings.customPatternsKey() || key == settings.ignoredKey())
        return false;
    return TolmSettingsPane::rebuildsOn(key) || key == settings.prefix ||
           key.startsWith(settings.prefix + u'.');
}

// Updates in place what rebuildsOn() leaves out. The editor is reached through m_patterns, which
// is tested because build() is what sets it; the word lists are looked up among the children, so
// no pointer to them has to be kept.
void TolmWritingAidsTab::followChange(const QString &key)
{
    const WritingAidsSettings &settings = WritingAidsSettings::tolm();
    if (key == settings.customPatternsKey() && m_patterns)
        m_patterns->refresh();
    if (key == settings.ignoredKey())
        for (WritingAidsIgnoredWords *list : findChildren<WritingAidsIgnoredWords *>())
            list->refresh();
}

// Fills the column from the settings as they are at this moment. Whether the aids are on is read
// once and handed to the controls as they are made, so a change of the main switch reaches the
// others only when the pane is built again.
void TolmWritingAidsTab::build(QVBoxLayout *column)
{
    const WritingAidsSettings &settings = WritingAidsSettings::tolm();
    const bool on = settings.isEnabled();

    auto *aids = new TolmSection(QStringLiteral("Writing aids"), shortcut("Ctrl+Alt+Shift+D"));
    // The main switch is not given "on", unlike the two rows after it: it has to stay usable while
    // the aids are off, or they could not be turned on here.
    auto *master = new TolmSwitchRow(QStringLiteral("Show writing aids in Write"), WritingAidsSettings::promise(),
                                     boolKey(settings.enabledKey(), false), false);
    // The rows carry their defaults key as object name, which lets a row be found by the setting
    // it writes.
    master->setObjectName(settings.enabledKey());
    aids->rows()->addWidget(master);
    auto *rhythmRow = new TolmSwitchRow(QStringLiteral("Sentence rhythm"),
                                        QStringLiteral("Tint every sentence by its length instead of marking only long ones."),
                                        boolKey(settings.rhythmKey(), false), true, on);
    rhythmRow->setObjectName(settings.rhythmKey());
    aids->rows()->addWidget(rhythmRow);
    auto *quotes = new TolmSwitchRow(
        QStringLiteral("Check quotations"),
        QStringLiteral("Quoted text is somebody else's words, so it is left alone unless this is on."),
        boolKey(settings.includeQuotesKey(), false), true, on);
    quotes->setObjectName(settings.includeQuotesKey());
    aids->rows()->addWidget(quotes);
    aids->rows()->addWidget(new TolmSeparator(12));
    aids->rows()->addWidget(writingAidsLegend());
    column->addWidget(aids);

    auto *mark = new TolmSection(QStringLiteral("What to mark"), std::nullopt);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    const QList<WritingAidCategory> &all = WritingAidCategories::settings();
    // Asked once for the whole grid. An unavailable category still gets its cell, shown as
    // disabled with its own explanation, so the grid keeps its places.
    const QSet<WritingAidCategory> unavailable = WritingAids::unavailableCategories();
    // Two columns filled row by row: i = 4 goes to row 2, column 0 and i = 5 to row 2, column 1.
    // An odd number of categories leaves the last cell empty.
    for (int i = 0; i < all.size(); ++i)
        grid->addWidget(new WritingAidsCategoryToggle(all[i], settings, !unavailable.contains(all[i]), on), i / 2, i % 2,
                        Qt::AlignTop);
    // Equal stretch keeps both columns the same share of the width, whatever the length of the
    // detail texts.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    auto *gridWidget = new QWidget;
    gridWidget->setObjectName(QStringLiteral("whatToMark"));
    gridWidget->setLayout(grid);
    gridWidget->setEnabled(on);
    mark->rows()->addWidget(gridWidget);
    column->addWidget(mark);

    auto *patterns = new TolmSection(QStringLiteral("Your patterns"), std::nullopt);
    // Kept in a member for followChange(), and set afresh by each build. The editor stays usable
    // while the aids are off, since it is not given "on".
    m_patterns = new WritingAidsPatternsEditor(settings);
    patterns->rows()->addWidget(m_patterns);
    column->addWidget(patterns);

    auto *ignoredSection = new TolmSection(QStringLiteral("Always ignored"), std::nullopt);
    // Not kept: followChange() finds it by its type among the children of the tab.
    ignoredSection->rows()->addWidget(new WritingAidsIgnoredWords(settings));
    column->addWidget(ignoredSection);

    auto *lists = new TolmGroup;
    auto *button = new TolmDrawnButton;
    button->setText(QStringLiteral("Acknowledgements\u2026"));
    button->setObjectName(QStringLiteral("acknowledgements"));
    button->setAccessibleName(button->text());
    button->setFont(PlatformFonts::systemFont(11.5));
    // The width follows the text, with 10 to spare on each side: a text 90 wide gives 110.
    button->setFixedHint(QSize(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 20, 22));
    OrvelKit::takeKeyboardFocus(button, 5, Qt::TabFocus);
    button->setPainter([](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
        const Appearance a = TolmSettingsColours::of(&b);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = TolmSettingsColours::primary(a);
        // A pressed button is filled more strongly. As it is drawn by hand, this is its only sign
        // of being held down.
        fill.setAlphaF(b.isDown() ? 0.16 : 0.07);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p.setPen(TolmSettingsColours::primary(a));
        p.setFont(b.font());
        p.drawText(r, Qt::AlignCenter, b.text());
    });
    // The button is also the context object, so the connection ends with it when the pane is
    // rebuilt. The panel belongs to neither, so it stays open through a rebuild.
    connect(button, &QAbstractButton::clicked, button, [] { WritingAidsAcknowledgements::show(); });
    lists->rows()->addWidget(new TolmRow(QStringLiteral("Word lists"),
                                         QStringLiteral("Written for Tolm, with adverbs from WordNet 3.0 under its licence."),
                                         false, 12, button));
    column->addWidget(lists);
}
