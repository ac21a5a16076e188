#pragma once

#include "VarneEditorKit/Find/FindReplaceBar.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class FindReplaceSession;

// Floats a find bar over the top of an editor's scroll area, shown exactly while its session
// shows, and passes the menus' text-finder actions on to the session.
class FindBarHost : public QWidget
{
    Q_OBJECT

public:
    FindBarHost(FindReplaceSession *session, const FindReplaceBar::Palette &palette,
                FindReplaceBar::Chrome chrome = FindReplaceBar::Chrome::card);

    FindReplaceSession *session() const { return m_session; }
    FindReplaceBar *bar() const { return m_bar; }

    // The host serving `session` in that scroll area: the one already there, else a new one
    // placed at the top (card: 10 down and 16 in from the right; capsule: 8 down, centred, at
    // least 8 in from the left).
    static FindBarHost *install(QAbstractScrollArea *over, FindReplaceSession *session,
                                const FindReplaceBar::Palette &palette,
                                FindReplaceBar::Chrome chrome = FindReplaceBar::Chrome::card);

    // A menu item's text-finder action: its data is the action number. Other senders do nothing.
    void performTextFinderAction(QObject *sender);
    // The action number a sender carries: a menu item (QAction) with an integer as its data.
    static std::optional<int> action(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<FindReplaceSession> m_session;
    FindReplaceBar *m_bar = nullptr;
    FindReplaceBar::Chrome m_chrome;
};
