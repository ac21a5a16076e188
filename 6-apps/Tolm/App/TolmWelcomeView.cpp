/*
 * Lays out the welcome page once, in the constructor, and from then on only routes input and
 * repaints. Buttons, keys, recent rows and the settings tip all end in the functions of
 * `m_actions`, each tested before it is called, so an action may be left empty. Which recent row
 * is under the pointer is kept in the view, not in the rows: a row reports through setHovering(),
 * which repaints them all, and each compares its own path. Labels, rows and cards take their
 * colours at construction, so another theme needs a new view.
 */
#include "Tolm/App/TolmWelcomeView.h"

#include "Platform/Paths.h"
#include "Platform/Resources.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Controls/TolmRoundedFill.h"
#include "UIComponents/KeyboardAccess.h"
#include "UIComponents/SymbolImage.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Runs an action when the watched widget is clicked.
class ClickFilter : public QObject
{
public:
    // The parent owns the filter, so it lives as long as the widget it watches. The action is
    // called untested and must not be empty.
    ClickFilter(QObject *parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Acts on release, as a button does. A plain text label ignores the mouse, so clicks on
        // the labels inside the watched widget arrive here too.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

QColor withAlpha(QColor colour, double alpha)
{
    // Multiplies the alpha the colour already has: 0.045 on an opaque ink gives 0.045, on a half
    // transparent one 0.0225.
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

QString shortcutText(QKeySequence::StandardKey key)
{
    // Native text follows the platform: the same sequence shows as ⌘N on macOS and Ctrl+N
    // elsewhere.
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

QString shortcutText(const char *keys)
{
    return QKeySequence(QString::fromLatin1(keys)).toString(QKeySequence::NativeText);
}

QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // A label draws its text in the WindowText role, so changing that one colour is enough.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

// A vertical gap of fixed height in a layout.
void gap(QBoxLayout *layout, int points)
{
    layout->addSpacing(points);
}

// A card: a rounded rectangle of ink at 4.5 % behind its content.
QWidget *card(const QColor &ink, QWidget *parent)
{
    return new TolmRoundedFill(withAlpha(ink, 0.045), 10, parent);
}

// One recent file: its symbol, its name, and its folder's name at the trailing edge.
class RecentRow : public QAbstractButton
{
public:
    RecentRow(const QString &path, const OrvelWritingPalette &palette, TolmWelcomeView *view)
        : QAbstractButton(view), m_path(path), m_palette(palette), m_view(view)
    {
        setObjectName(QStringLiteral("recentRow"));
        // Tab and the arrows reach each row; Return or Space opens it.
        OrvelKit::takeKeyboardFocus(this, 7, Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
        const QString name = Paths::lastPathComponent(path);
        setText(name);
        // The row draws only the last folder's name, so the full path is offered here and, for
        // screen readers, in the description.
        setToolTip(path);
        setAccessibleName(QStringLiteral("Open ") + name);
        setAccessibleDescription(Paths::deletingLastPathComponent(path));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics name(PlatformFonts::systemFont(13));
        // Eight points above and below the taller of the 19-point symbol column and the text: a
        // 16-point line gives 35.
        return QSize(200, 8 + std::max(19, name.height()) + 8);
    }

protected:
    void enterEvent(QEnterEvent *) override { m_view->setHovering(m_path); }
    void leaveEvent(QEvent *) override
    {
        // Clears only its own hover. If the next row has already reported the pointer, clearing
        // here would wipe out that newer state.
        if (m_view->hovering() == m_path)
            m_view->setHovering(QString());
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus gets the same highlight as the pointer, so two rows can be lit at once.
        if (m_view->hovering() == m_path || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(m_palette.ink, 0.07));
            p.drawRoundedRect(QRectF(rect()), 7, 7);
        }
        // The label sits 10 points in from the highlight's 4-point overhang.
        const double left = 14, right = width() - 14;
        const double midY = height() / 2.0;
        const QPixmap symbol = SymbolImage::pixmap(QStringLiteral("doc.text"), 14, m_palette.secondary, devicePixelRatioF());
        // The 14-point symbol is centred in a 19-point column, which puts it at x 14 + 2.5 = 16.5.
        p.drawPixmap(QPointF(left + (19 - 14) / 2.0, midY - 7), symbol);

        const QFont nameFont = PlatformFonts::systemFont(13);
        const QFont folderFont = PlatformFonts::systemFont(11);
        const QFontMetricsF nameMetrics(nameFont), folderMetrics(folderFont);
        const QString name = Paths::lastPathComponent(m_path);
        const QString folder = Paths::lastPathComponent(Paths::deletingLastPathComponent(m_path));
        const double textLeft = left + 19 + 8;
        const double available = std::max(0.0, right - textLeft);
        const double folderNatural = folderMetrics.horizontalAdvance(folder);
        const double nameNatural = nameMetrics.horizontalAdvance(name);
        // The folder is promised its natural width up to a third of the space; the name takes what
        // it needs of the rest, and the folder then gets what is left. With 300 points, a
        // 250-point name and a 150-point folder, the name gets 300 - 12 - 100 = 188 and the folder
        // 100. If the name needs only 80, the folder gets its full 150.
        const double nameWidth = std::max(0.0, std::min(nameNatural, available - 12 - std::min(folderNatural, available / 3)));
        const double folderWidth = std::max(0.0, std::min(folderNatural, available - 12 - nameWidth));

        p.setFont(nameFont);
        p.setPen(m_palette.ink);
        // The extra point keeps rounding from cutting a text that fits exactly.
        p.drawText(QRectF(textLeft, 0, nameWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   nameMetrics.elidedText(name, Qt::ElideRight, nameWidth + 1));
        p.setFont(folderFont);
        p.setPen(m_palette.secondary);
        p.drawText(QRectF(right - folderWidth - 1, 0, folderWidth + 1, height()), Qt::AlignVCenter | Qt::AlignRight,
                   folderMetrics.elidedText(folder, Qt::ElideRight, folderWidth + 1));
    }

private:
    QString m_path;
    OrvelWritingPalette m_palette;
    TolmWelcomeView *m_view;
};

// A hairline of ink at 10 %, starting 28 points in, with 8 points above and below.
class Hairline : public QWidget
{
public:
    // The 28-point indent equals a tip's 18-point symbol frame plus its 10-point spacing, so the
    // line starts under the tip's text.
    Hairline(QColor ink, QWidget *parent) : QWidget(parent), m_colour(withAlpha(ink, 0.10)) { setFixedHeight(17); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Half a point is one device pixel on a screen with a ratio of 2.
        p.fillRect(QRectF(28, 8, width() - 28, 0.5), m_colour);
    }

private:
    QColor m_colour;
};

// A symbol drawn in a fixed frame.
class SymbolView : public QWidget
{
public:
    SymbolView(const QString &symbol, double points, QColor colour, QSize frame, QWidget *parent)
        : QWidget(parent), m_symbol(symbol), m_points(points), m_colour(colour)
    {
        setFixedSize(frame);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPixmap image = SymbolImage::pixmap(m_symbol, m_points, m_colour, devicePixelRatioF());
        // Centred in the frame: 12 points in 18 × 16 start at 3, 2.
        p.drawPixmap(QPointF((width() - m_points) / 2, (height() - m_points) / 2), image);
    }

private:
    QString m_symbol;
    double m_points;
    QColor m_colour;
};

// The application's own icon when none is installed: a rounded page with a pen stroke.
QIcon drawnIcon()
{
    QPixmap image(256, 256);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the fixed paper theme rather than the stored one, because appIcon() keeps the drawn
    // icon for the life of the process.
    const OrvelWritingPalette palette = TolmTheme(TolmTheme::paper).palette();
    p.setPen(Qt::NoPen);
    p.setBrush(palette.page.darker(104));
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 52, 52);
    p.setBrush(palette.accent);
    p.drawRoundedRect(QRectF(60, 150, 136, 14), 7, 7);
    p.setPen(QPen(palette.ink, 14, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(76, 118), QPointF(180, 118));
    p.drawLine(QPointF(76, 86), QPointF(150, 86));
    // The painter must let go of the pixmap before the icon copies it.
    p.end();
    return QIcon(image);
}

} // namespace

WelcomeButton::WelcomeButton(const QString &title, const QString &shortcut, const QString &symbol, TolmTheme theme,
                             bool prominent, QWidget *parent)
    : QAbstractButton(parent), m_title(title), m_shortcut(shortcut), m_symbol(symbol), m_theme(theme), m_prominent(prominent)
{
    // paintEvent() draws `m_title` itself; this keeps the base class's text in step with it.
    setText(title);
    setAccessibleName(title);
    // Tab reaches the button (a click leaves the focus where it was); Space or Return presses it.
    // On the accent's fill the ring takes the colour of the text.
    if (prominent) {
        QPalette ring = palette();
        ring.setColor(QPalette::Highlight, theme.palette().onAccent);
        setPalette(ring);
    }
    OrvelKit::takeKeyboardFocus(this, 17, Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Must match the height in sizeHint(). The focus ring's radius of 17 follows the 18-point ends
    // drawn at this height.
    setFixedHeight(36);
}

QSize WelcomeButton::sizeHint() const
{
    const QFontMetrics title(PlatformFonts::systemFont(13, QFont::Medium));
    const QFontMetrics shortcut(PlatformFonts::systemFont(11));
    // Symbol, gap, title, gap, shortcut and 32 points of side padding. A 90-point title with a
    // 20-point shortcut asks for 12 + 8 + 90 + 8 + 20 + 32 = 170.
    return QSize(12 + 8 + title.horizontalAdvance(m_title) + 8 + shortcut.horizontalAdvance(m_shortcut) + 32, 36);
}

void WelcomeButton::paintEvent(QPaintEvent *)
{
    const OrvelWritingPalette palette = m_theme.palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hovering works in opposite directions: the prominent button lets a little of the page
    // through, the plain one grows darker or stronger in ink.
    const QColor fill = m_prominent ? withAlpha(palette.accent, m_hovering ? 0.9 : 1.0)
                                    : withAlpha(palette.ink, m_hovering ? 0.10 : 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r(rect());
    // A radius of half the height gives fully round ends.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    const QColor foreground = m_prominent ? palette.onAccent : palette.ink;
    const QFont titleFont = PlatformFonts::systemFont(13, QFont::Medium);
    const QFont shortcutFont = PlatformFonts::systemFont(11);
    const QFontMetricsF titleMetrics(titleFont), shortcutMetrics(shortcutFont);
    const double symbolSize = 12;
    const double total = symbolSize + 8 + titleMetrics.horizontalAdvance(m_title) + 8 +
                         shortcutMetrics.horizontalAdvance(m_shortcut);
    // Symbol, title and shortcut are centred as one group: 138 points in a 200-point button start
    // at 31. In a button too narrow for them they start at 0 and run off the right side.
    double x = std::max(0.0, (width() - total) / 2);
    const double midY = height() / 2.0;
    p.drawPixmap(QPointF(x, midY - symbolSize / 2), SymbolImage::pixmap(m_symbol, symbolSize, foreground, devicePixelRatioF()));
    x += symbolSize + 8;
    p.setFont(titleFont);
    p.setPen(foreground);
    p.drawText(QRectF(x, 0, titleMetrics.horizontalAdvance(m_title) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    // Advances by the real text width, without the spare point given to the drawing rectangle, so
    // the group keeps the width computed in `total`.
    x += titleMetrics.horizontalAdvance(m_title) + 8;
    p.setFont(shortcutFont);
    p.setPen(withAlpha(foreground, 0.6));
    p.drawText(QRectF(x, 0, shortcutMetrics.horizontalAdvance(m_shortcut) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_shortcut);
}

void WelcomeButton::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
}

void WelcomeButton::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
}

TolmWelcomeView::TolmWelcomeView(TolmTheme theme, const QStringList &recents, Actions actions, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_recents(recents), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("TolmWelcomeView"));
    // `width` is the class's constant here, not QWidget::width(). TolmWelcome::show() sizes the
    // window by the same constant, so the two always agree.
    setFixedWidth(width);
    const OrvelWritingPalette palette = theme.palette();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // With no spacing of its own, the column's vertical distances come from the gap() calls alone.
    column->setSpacing(0);

    gap(column, 36);
    auto *icon = new QLabel(this);
    icon->setPixmap(appIcon().pixmap(QSize(72, 72), devicePixelRatioF()));
    icon->setFixedSize(72, 72);
    // An icon may return a pixmap of another size than asked for; scaling makes it fill the
    // 72-point label anyway.
    icon->setScaledContents(true);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    gap(column, 12);

    column->addWidget(textLabel(QStringLiteral("Tolm"), PlatformFonts::systemFont(22, QFont::DemiBold), palette.ink, this),
                      0, Qt::AlignHCenter);
    gap(column, 2);
    column->addWidget(textLabel(QStringLiteral("A quiet place to write in Markdown."), PlatformFonts::systemFont(13),
                                palette.secondary, this),
                      0, Qt::AlignHCenter);

    gap(column, 24);
    auto *doors = new QHBoxLayout;
    doors->setContentsMargins(24, 0, 24, 0);
    doors->setSpacing(10);
    m_new = new WelcomeButton(QStringLiteral("New Document"), shortcutText(QKeySequence::New), QStringLiteral("plus"),
                              theme, true, this);
    m_open = new WelcomeButton(QStringLiteral("Open\u2026"), shortcutText(QKeySequence::Open), QStringLiteral("folder"),
                               theme, false, this);
    // Equal stretch gives both buttons the same width, whatever their titles need.
    doors->addWidget(m_new, 1);
    doors->addWidget(m_open, 1);
    column->addLayout(doors);
    connect(m_new, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click, so an empty action makes the button do nothing.
        if (m_actions.newDocument)
            m_actions.newDocument();
    });
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openFile)
            m_actions.openFile();
    });
    // Return presses the button the keyboard is on, else starts a new document.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are different keys to Qt, so each needs its own shortcut.
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The focused widget may be no button, or may lie outside this view; only a button
            // inside it is pressed.
            auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            (focused && isAncestorOf(focused) ? focused : m_new)->click();
        });
    }
    // The keys the window shows do what they say.
    const auto onKey = [this](const QKeySequence &key, std::function<void()> Actions::*action) {
        // The action is passed as a pointer to a member, so the one helper serves every key and
        // reads the function when the key is pressed.
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            if (m_actions.*action)
                (m_actions.*action)();
        });
    };
    // The same standard keys supply the text on the two buttons; change both together.
    onKey(QKeySequence::New, &Actions::newDocument);
    onKey(QKeySequence::Open, &Actions::openFile);
    onKey(QKeySequence(QStringLiteral("Ctrl+,")), &Actions::showSettings);

    // Without recent files the whole block is left out, its leading gap included, and the tips get
    // another heading below.
    if (!recents.isEmpty()) {
        gap(column, 22);
        auto *block = new QVBoxLayout;
        block->setContentsMargins(24, 0, 24, 0);
        block->setSpacing(0);
        QWidget *label = sectionLabel(QStringLiteral("Continue writing"));
        // Four points in from the card's edge, since the label stands outside the card.
        label->setContentsMargins(4, 0, 4, 0);
        block->addWidget(label);
        block->addSpacing(6);
        QWidget *recentCard = card(palette.ink, this);
        auto *rows = new QVBoxLayout(recentCard);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        for (const QString &path : recents) {
            auto *row = new RecentRow(path, palette, this);
            rows->addWidget(row);
            // Kept so that setHovering() can repaint the rows; the view owns them as their parent.
            m_rows.append(row);
            // The path is copied into the handler because the loop variable does not outlive the
            // loop.
            connect(row, &QAbstractButton::clicked, this, [this, path] {
                if (m_actions.open)
                    m_actions.open(path);
            });
        }
        block->addWidget(recentCard);
        column->addLayout(block);
    }

    gap(column, 20);
    auto *tipsRow = new QHBoxLayout;
    tipsRow->setContentsMargins(24, 0, 24, 0);
    auto *tips = card(palette.ink, this);
    auto *tipsColumn = new QVBoxLayout(tips);
    tipsColumn->setContentsMargins(14, 12, 14, 12);
    tipsColumn->setSpacing(0);
    // The cast holds because sectionLabel() returns what textLabel() made, which is a QLabel.
    m_tipsHeading = static_cast<QLabel *>(sectionLabel(tipsHeading(!recents.isEmpty())));
    tipsColumn->addWidget(m_tipsHeading);
    tipsColumn->addSpacing(8);
    tipsColumn->addWidget(welcomeTip(QStringLiteral("Write"), QStringLiteral("pencil.line"),
                                     QStringLiteral("Type Markdown and it formats as you go. The markers hide, and the "
                                                    "text never moves.")));
    tipsColumn->addWidget(hairline());
    tipsColumn->addWidget(welcomeTip(QStringLiteral("Read"), QStringLiteral("book"),
                                     QStringLiteral("Press %1 to see the page as it will look when finished.")
                                         .arg(shortcutText("Ctrl+2"))));
    tipsColumn->addWidget(hairline());
    m_settingsTip = welcomeTip(QStringLiteral("Make it yours"), QStringLiteral("slider.horizontal.3"),
                               QStringLiteral("Choose your page, fonts and writing aids in Settings (%1).")
                                   .arg(shortcutText("Ctrl+,")));
    m_settingsTip->setCursor(Qt::PointingHandCursor);
    // The tip is a plain widget without a clicked signal, so a filter gives it one. The same
    // action is also on Ctrl+comma, which serves the keyboard.
    m_settingsTip->installEventFilter(new ClickFilter(m_settingsTip, [this] {
        if (m_actions.showSettings)
            m_actions.showSettings();
    }));
    tipsColumn->addWidget(m_settingsTip);
    tipsRow->addWidget(tips);
    column->addLayout(tipsRow);

    gap(column, 18);
    m_version = textLabel(QStringLiteral("Version ") + version(), PlatformFonts::systemFont(10.5),
                          withAlpha(palette.secondary, 0.7), this);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    gap(column, 16);
}

// An empty path means that the pointer is over no row.
void TolmWelcomeView::setHovering(const QString &path)
{
    if (path == m_hovering)
        return;
    m_hovering = path;
    // Both the row left behind and the new one change their look, so all are repainted instead of
    // searching for the two.
    for (QAbstractButton *row : std::as_const(m_rows))
        row->update();
}

QString TolmWelcomeView::version()
{
    const QString version = QCoreApplication::applicationVersion();
    // For display only. TolmUpdates::currentVersion() falls back to "0" instead, because its value
    // is compared with the feed's.
    return version.isEmpty() ? QStringLiteral("dev") : version;
}

QIcon TolmWelcomeView::appIcon()
{
    // The sources are tried in order: the bundled image, the application's window icon, then the
    // drawn one.
    const QString bundled = Resources::path(QStringLiteral("AppIcon.png"));
    if (!bundled.isEmpty() && QFileInfo(bundled).isFile())
        return QIcon(bundled);
    // An icon can be non-null and still hold no image, so its sizes are checked as well; otherwise
    // the page would show an empty space.
    if (const QIcon window = QApplication::windowIcon(); !window.isNull() && !window.availableSizes().isEmpty())
        return window;
    // Drawn the first time it is needed and reused after that.
    static const QIcon drawn = drawnIcon();
    return drawn;
}

QString TolmWelcomeView::tipsHeading(bool hasRecents)
{
    return hasRecents ? QStringLiteral("A little help getting started") : QStringLiteral("Make yourself at home");
}

WelcomeButton *TolmWelcomeView::button(Door door) const
{
    return door == Door::newDocument ? m_new : m_open;
}

void TolmWelcomeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the page behind everything; the cards are only a thin tint of ink and rely on this
    // colour showing through.
    p.fillRect(rect(), m_theme.palette().page);
}

QWidget *TolmWelcomeView::sectionLabel(const QString &text)
{
    return textLabel(text, PlatformFonts::systemFont(12, QFont::DemiBold), m_theme.palette().secondary, this);
}

// Builds a tip as a symbol in a fixed frame beside two lines of text. The equal frames make the
// titles of all tips start at the same x, 18 + 10 = 28 points in.
QWidget *TolmWelcomeView::welcomeTip(const QString &title, const QString &symbol, const QString &detail)
{
    const OrvelWritingPalette palette = m_theme.palette();
    auto *tip = new QWidget(this);
    auto *row = new QHBoxLayout(tip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new SymbolView(symbol, 12, palette.accent, QSize(18, 16), tip), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, PlatformFonts::systemFont(12.5, QFont::Medium), palette.ink, tip));
    QLabel *detailLabel = textLabel(detail, PlatformFonts::systemFont(11.5), palette.secondary, tip);
    // Wrapping makes the tip's height depend on its width, which is why the window is sized
    // through heightForWidth().
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    // Joins both texts into one name, so a screen reader can announce the tip as a whole.
    tip->setAccessibleName(title + QStringLiteral(", ") + detail);
    return tip;
}

QWidget *TolmWelcomeView::hairline()
{
    return new Hairline(m_theme.palette().ink, this);
}
