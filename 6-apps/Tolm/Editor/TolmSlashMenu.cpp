#include "Tolm/Editor/TolmSlashMenu.h"

#include "Tolm/Editor/TolmSlashList.h"
#include "UIComponents/WindowCompositing.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Room around the card for its shadow.
constexpr int shadowMargin = 16;
constexpr int shadowBlur = 10;
constexpr int shadowDrop = 4;

// Box blur of the alpha channel, rows then columns.
void blurAlpha(QImage &image, int radius)
{
    const int w = image.width(), h = image.height();
    QList<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto pixel = [&](int i) -> QRgb & {
                return reinterpret_cast<QRgb *>(image.scanLine(horizontal ? o : i))[horizontal ? i : o];
            };
            for (int i = 0; i < inner; ++i)
                line[i] = qAlpha(pixel(i));
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[std::clamp(i, 0, inner - 1)];
            for (int i = 0; i < inner; ++i) {
                const int a = sum / (2 * radius + 1);
                pixel(i) = qRgba(0, 0, 0, a);
                sum += line[std::min(i + radius + 1, inner - 1)] - line[std::max(i - radius, 0)];
            }
        }
    };
    for (int n = 0; n < 2; ++n) {
        pass(true);
        pass(false);
    }
}

// The panel window: transparent, with a soft shadow under the card it holds.
class SlashPanel : public QWidget
{
public:
    using QWidget::QWidget;
    int margin = shadowMargin;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (margin == 0)
            return;
        if (m_shadow.size() != size() * devicePixelRatioF()) {
            const double ratio = devicePixelRatioF();
            m_shadow = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            m_shadow.fill(Qt::transparent);
            {
                QPainter s(&m_shadow);
                s.setRenderHint(QPainter::Antialiasing);
                s.scale(ratio, ratio);
                QPainterPath card;
                card.addRoundedRect(QRectF(rect()).adjusted(margin, margin + shadowDrop, -margin, -margin + shadowDrop),
                                    TolmSlashMenu::cornerRadius, TolmSlashMenu::cornerRadius);
                s.fillPath(card, QColor(0, 0, 0, 70));
            }
            blurAlpha(m_shadow, int(std::lround(shadowBlur * ratio / 2)));
            m_shadow.setDevicePixelRatio(ratio);
        }
        QPainter p(this);
        p.drawImage(QPoint(0, 0), m_shadow);
    }

private:
    QImage m_shadow;
};

} // namespace

TolmSlashMenu::TolmSlashMenu(QObject *parent) : QObject(parent) {}

TolmSlashMenu::~TolmSlashMenu()
{
    close();
}

void TolmSlashMenu::show(const QRectF &caretRectOnScreen, QWidget *parentWindow, const QString &query, TolmTheme theme)
{
    m_state.update(query);
    m_state.setTheme(theme);
    if (m_state.commands().isEmpty() || !parentWindow) {
        close();
        return;
    }
    const int height = listHeight(m_state) + previewBarHeight;
    // The card's top edge 6 points below the caret, its left edge at the caret; when the screen
    // has no room below the line, its bottom edge 6 points above the line instead.
    const QPoint origin(int(std::lround(caretRectOnScreen.left())),
                        int(std::lround(caretRectOnScreen.top() + caretRectOnScreen.height())) + gapBelowCaret);
    QRect card(origin, QSize(width, height));
    if (const QScreen *screen = parentWindow->screen()) {
        const QRect room = screen->availableGeometry();
        const int above = int(std::lround(caretRectOnScreen.top())) - gapBelowCaret;
        if (card.bottom() > room.bottom() && above - height >= room.top())
            card.moveBottom(above - 1);
    }
    // Without a compositing manager the shadow's translucent margin would show black: none then.
    const int margin = WindowCompositing::isRunning() ? shadowMargin : 0;

    if (!m_panel) {
        // A tool-tip window: placed exactly where asked (the window manager does not move it, a
        // Wayland compositor makes it a popup of the parent), never activated, and unlike a
        // popup it takes neither the keyboard nor the mouse, so the text view keeps both.
        auto *panel = new SlashPanel(parentWindow->window(),
                                     Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                                         | Qt::NoDropShadowWindowHint);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setAttribute(Qt::WA_TranslucentBackground, margin > 0);
        panel->margin = margin;
        panel->setFocusPolicy(Qt::NoFocus);
        panel->setObjectName(QStringLiteral("TolmSlashPanel"));
        auto *list = new TolmSlashList(m_state, panel);
        list->move(margin, margin);
        m_panel = panel;
        m_hosting = list;
    }
    const int shown = static_cast<SlashPanel *>(m_panel.data())->margin;
    const QRect frame = card.adjusted(-shown, -shown, shown, shown);
    m_panel->setGeometry(frame);
    m_hosting->setFixedSize(card.size());
    m_hosting->update();
    m_panel->show();
}

void TolmSlashMenu::close()
{
    if (QWidget *panel = m_panel) {
        panel->hide();
        // Later: a click on a row may be closing the menu from inside the list's own event.
        panel->deleteLater();
    }
    m_panel = nullptr;
    m_hosting = nullptr;
}

QRect TolmSlashMenu::cardGeometry() const
{
    if (!m_hosting)
        return {};
    return QRect(m_hosting->mapToGlobal(QPoint(0, 0)), m_hosting->size());
}

int TolmSlashMenu::listHeight(const TolmSlashState &state)
{
    const int n = int(state.commands().size());
    if (!state.showsGroups())
        return std::min(n, maximumFilteredRows) * rowHeight;
    QSet<QString> groups;
    for (const TolmSlashCommand &command : state.commands())
        groups.insert(group(command));
    return std::min(rowHeight * n + groupLabelHeight * int(groups.size()), maximumGroupedHeight);
}

QString TolmSlashMenu::group(const TolmSlashCommand &command)
{
    const QString &title = command.title;
    if (title.startsWith(QLatin1String("Heading ")))
        return QStringLiteral("Headings");
    if (title == u"Bullet list" || title == u"Numbered list" || title == u"Task" || title == u"Quote"
        || title == u"Code block" || title == u"Divider")
        return QStringLiteral("Blocks");
    // "Line break" joins the insertions above it, so every group stays one unbroken run.
    if (title == u"Table" || title == u"Image" || title == u"Link" || title == u"Footnote" || title == u"Line break")
        return QStringLiteral("Insert");
    if (title == u"Bold" || title == u"Italic" || title == u"Highlight" || title == u"Strikethrough")
        return QStringLiteral("Style");
    return QStringLiteral("Callouts");
}
