/*
 * Keeps one window at a time registered with ReadModeRichCopy for as long as the anchor sits in
 * it. The constructor, parent changes and show events all lead to windowMayHaveChanged(), which
 * compares the present window with the remembered one and swaps the registration when they differ.
 * The destructor drops a registration still held.
 */
#include "VarneEditorKit/RichText/ReadModeRichCopyAnchor.h"

#include "VarneEditorKit/RichText/ReadModeRichCopy.h"

#include <QEvent>

ReadModeRichCopyAnchor::AnchorView::AnchorView(Source source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source))
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    windowMayHaveChanged();
}

ReadModeRichCopyAnchor::AnchorView::~AnchorView()
{
    if (m_registered)
        ReadModeRichCopy::shared().unregisterWindow(m_registeredWindow);
}

bool ReadModeRichCopyAnchor::AnchorView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // An ancestor that moves to another window hides its subtree; the next show tells.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        windowMayHaveChanged();
    return handled;
}

void ReadModeRichCopyAnchor::AnchorView::windowMayHaveChanged()
{
    // A widget without a parent is its own window(), so the parent check keeps a detached anchor
    // from registering itself.
    QWidget *now = parentWidget() ? window() : nullptr;
    if (!now) {
        // Left its parent: the window is no longer served, though still remembered.
        if (m_registered)
            ReadModeRichCopy::shared().unregisterWindow(m_registeredWindow);
        m_registered = false;
        return;
    }
    // Repeated show events in the same window end here, so they don't register it again.
    if (m_registered && now == m_registeredWindow)
        return;
    if (m_registered) {
        ReadModeRichCopy::shared().unregisterWindow(m_registeredWindow);
        m_registeredWindow = nullptr;
        m_registered = false;
    }
    m_registeredWindow = now;
    m_registered = true;
    QPointer<QWidget> window(now);
    QPointer<AnchorView> view(this);
    // Both callbacks hold guarded pointers: after destruction they yield a null window or an empty
    // string. The source is looked up at call time, so setSource() needs no new registration.
    ReadModeRichCopy::shared().registerWindow([window] { return window.data(); },
                                              [view] { return view ? view->currentSource() : QString(); });
}

ReadModeRichCopyAnchor::AnchorView *ReadModeRichCopyAnchor::makeView(QWidget *view) const
{
    auto *anchor = new AnchorView(source, view);
    anchor->move(view->width() / 2, view->height() / 2);
    anchor->lower();
    anchor->show();
    return anchor;
}

void ReadModeRichCopyAnchor::updateView(AnchorView *anchorView) const
{
    anchorView->setSource(source);
}

ReadModeRichCopyAnchor::AnchorView *readModeRichCopy(QWidget *view, ReadModeRichCopyAnchor::Source source)
{
    return ReadModeRichCopyAnchor{std::move(source)}.makeView(view);
}
