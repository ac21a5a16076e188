#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Upgrades a plain Copy from the reading view: the rendered text the view copied is traced back to
// the stretch of Markdown that produced it, and the clipboard is refilled with a rich copy of that
// Markdown (HTML and source). The Edit menu's Copy and the reading page's own Copy announce
// MenuNotifications::didSendCopy; `copyDidRun()` then upgrades on the next turn of the main queue,
// after the plain copy is on the clipboard.
//
// Windows take part through the anchor of ReadModeRichCopyAnchor.h. Main thread only.
class ReadModeRichCopy : public QObject
{
public:
    static ReadModeRichCopy &shared();

    // A Copy command ran: upgrade after it (observed from the first registration on).
    void copyDidRun();

    // The upgrade itself: the active window's newest provider, unless an editable text widget has
    // the focus there, an empty clipboard or a copied text that cannot be traced.
    void upgradeAfterCopy();

    // The Markdown source stretch that shows as `copied` in the styled `source`: its first
    // occurrence among the visible characters, widened over the hidden markers at both ends.
    static std::optional<QString> markdown(const QString &copied, const QString &source);

    qsizetype providerCount() const { return m_providers.size(); }

    // For the anchor: a window accessor (none once the window has gone) and a source accessor,
    // newest last; answers the entry's index.
    qsizetype registerWindow(std::function<QWidget *()> window, std::function<QString()> source);
    // Drops every provider of this window and every provider whose window has gone.
    void unregisterWindow(const QWidget *window);

private:
    struct Provider {
        std::function<QWidget *()> window;
        std::function<QString()> source;
    };

    ReadModeRichCopy() = default;

    QList<Provider> m_providers;
    bool m_observesMenus = false;
};
