#pragma once

#include "Tolm/Editor/TolmEditorLook.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class EditorFocusPainter;
class EditorTypewriter;
class LineNumberGutter;
class TolmTextView;

// The editor's column and what stands around it: the text column's width by measure, face and
// size, centred with at least 24 points aside and following the view's width; the line-number
// gutter beside it (Source mode); focus dimming; typewriter scrolling. Main thread.
class TolmEditorLayout : public QObject
{
    Q_OBJECT

public:
    // `columnChanged` is told when the column takes a new width.
    TolmEditorLayout(const TolmEditorLook &look, std::function<void()> columnChanged, QObject *parent = nullptr);
    ~TolmEditorLayout() override;

    // Makes the gutter with `lineNumbers`.
    void attach(TolmTextView *view, bool lineNumbers);
    // Makes the focus painter and the typewriter.
    void attachWritingModes();
    LineNumberGutter *gutter() const;
    // The gutter has not taken the latest text (it takes it when shown).
    bool gutterIsStale = false;

    // The look's gutter colours and column; from then on the column follows the view's width.
    void applyLook();
    // Out of typewriter mode, the top inset it raised goes.
    void leaveTypewriter();
    // The gutter takes a new text, or takes it once shown.
    void textDidChange(const QString &text);

    // The text column: width by measure, face and size, centred with at least 24 points aside.
    void layOutMeasure();
    void layOutGutter(double inset);
    void applyFocus(bool animated);
    // In typewriter mode, the caret line to the middle of the view.
    void centreCaretLine(bool animated);
    // Caret at the offset (clamped), the view first responder, the caret line a third down.
    void reveal(qsizetype offset);

    static constexpr double topInset = 60;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const TolmEditorLook &m_look;
    std::function<void()> m_columnChanged;
    QPointer<TolmTextView> m_textView;
    QPointer<LineNumberGutter> m_gutter;
    std::unique_ptr<EditorFocusPainter> m_focus;
    std::unique_ptr<EditorTypewriter> m_typewriter;
    bool m_observesFrame = false;
};
