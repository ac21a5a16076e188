#pragma once

#include "Platform/TextRange.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class EditorTextEdit;
class QFrame;
class QMouseEvent;

// Shows a footnote's text in a small popover below its reference once the pointer has rested on
// the reference for `restDelay`. It watches the editor's viewport for pointer moves and leaves;
// typing or moving the caret closes it.
class EditorFootnoteHover : public QObject
{
    Q_OBJECT

public:
    // Seconds the pointer rests on a reference before its note shows; 0 or less shows it at once.
    static inline double restDelay = 0.5;

    // Runs `work` after `seconds` on the main thread; tests drive it by hand.
    using Scheduler = std::function<void(double seconds, QObject *context, std::function<void()> work)>;

    explicit EditorFootnoteHover(EditorTextEdit *editor);
    ~EditorFootnoteHover() override;

    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    // Keeps pointer moves coming while no button is down.
    void updateTrackingAreas();
    void mouseMoved(const QMouseEvent &event);
    // A point in the viewport: starts, keeps or cancels the delayed show.
    void pointerMoved(QPointF point);
    void mouseExited();

    struct Reference {
        QString label;
        QRectF rect; // the whole reference, in viewport coordinates
        bool operator==(const Reference &) const = default;
    };
    std::optional<Reference> reference(QPointF point) const;

    // Cancels the pending show, forgets the label and the shown text, closes the popover.
    void hide();

    // The label pending or shown, and the text shown.
    const std::optional<QString> &label() const { return m_label; }
    const std::optional<QString> &shownWords() const { return m_shownWords; }
    // The popover on screen, if any.
    QFrame *popover() const { return m_popover; }
    bool isPending() const { return m_label && !m_popover; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(const QString &label, const QRectF &rect);

    QPointer<EditorTextEdit> m_editor;
    QPointer<QWidget> m_viewport;
    Scheduler m_scheduler;
    quint64 m_work = 0; // the pending show's ticket; 0: none
    quint64 m_tickets = 0;
    QPointer<QFrame> m_popover;
    std::optional<QString> m_label;
    std::optional<QString> m_shownWords;
};
