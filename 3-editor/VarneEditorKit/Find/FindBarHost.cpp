/*
 * Keeps a find bar floating above a scroll area, sized to its own hint. The session's signals
 * drive it: showingChanged shows or hides the host, and changed places it again, as does a resize
 * of the scroll area seen through the event filter. Callers go through install, which returns the
 * host already serving that session if there is one. Menu actions reach the session as an integer
 * tag.
 */
#include "VarneEditorKit/Find/FindBarHost.h"

#include "VarneEditorKit/Find/FindReplaceSession.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The bar's panel sits this far inside the bar widget (room for its shadow).
constexpr int shadowRoom = 12;
} // namespace

FindBarHost::FindBarHost(FindReplaceSession *session, const FindReplaceBar::Palette &palette,
                         FindReplaceBar::Chrome chrome)
    : QWidget(nullptr), m_session(session), m_chrome(chrome)
{
    setObjectName(QStringLiteral("FindBarHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_bar = new FindReplaceBar(session, palette, chrome, this);
    column->addWidget(m_bar);
    setHidden(!session || !session->isShowing());
    if (session) {
        connect(session, &FindReplaceSession::showingChanged, this, [this](bool showing) {
            setHidden(!showing);
            if (showing)
                place();
        });
        // The bar connected its own refresh to this signal when it was built above, and Qt runs
        // slots in connection order, so the bar is up to date when place() reads the size hint.
        connect(session, &FindReplaceSession::changed, this, [this] { place(); });
    }
}

FindBarHost *FindBarHost::install(QAbstractScrollArea *over, FindReplaceSession *session,
                                  const FindReplaceBar::Palette &palette, FindReplaceBar::Chrome chrome)
{
    if (!over)
        return nullptr;
    for (QObject *child : over->children()) {
        if (auto *host = qobject_cast<FindBarHost *>(child); host && host->session() == session)
            return host;
    }
    auto *host = new FindBarHost(session, palette, chrome);
    host->setParent(over);
    // setParent hides a widget, so the visibility has to be set again here.
    host->setHidden(!session || !session->isShowing());
    host->raise();
    over->installEventFilter(host);
    host->place();
    return host;
}

void FindBarHost::place()
{
    auto *over = qobject_cast<QWidget *>(parent());
    if (!over)
        return;
    const QSize size = sizeHint();
    const int width = over->width();
    int x = 0;
    int y = 0;
    if (m_chrome == FindReplaceBar::Chrome::capsule) {
        x = std::max((width - size.width()) / 2, 8 - shadowRoom);
        y = 8 - shadowRoom;
    } else {
        // In an area 800 wide with a hint of 400, x is 396: the host ends at 796 and its panel, 12
        // further in, at 784, which is 16 from the edge.
        x = width - 16 - size.width() + shadowRoom;
        y = 10 - shadowRoom;
    }
    setGeometry(x, y, size.width(), size.height());
    raise();
}

bool FindBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void FindBarHost::performTextFinderAction(QObject *sender)
{
    // This tests that a tag is present, not that it is nonzero, so action 0 is performed too.
    if (const std::optional<int> tag = action(sender); tag && m_session)
        m_session->perform(*tag);
}

std::optional<int> FindBarHost::action(QObject *sender)
{
    const auto *item = qobject_cast<QAction *>(sender);
    if (!item)
        return std::nullopt;
    bool ok = false;
    const int tag = item->data().toInt(&ok);
    return ok ? std::optional(tag) : std::nullopt;
}
