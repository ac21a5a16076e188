#pragma once

#include <QAccessibleWidget>
#include <QString>

class EditorTextEdit;

// The editor as assistive technologies read it: while the layout hides markers, the text they
// hear, its offsets, caret and selection are those of EditorAccessibilityProjection; otherwise the
// raw text. Offsets given to and taken from assistive technologies count in that text.
class EditorAccessibleText : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit EditorAccessibleText(EditorTextEdit *editor);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

protected:
    struct Spoken;
    virtual Spoken spoken() const;
    EditorTextEdit *editor() const;
};

// The text spoken and where each source position lands in it.
struct EditorAccessibleText::Spoken {
    QString text;
    QList<qsizetype> map; // source position → spoken position, text size + 1 entries

    int toSpoken(qsizetype source) const;
    // The first source position that lands at or after the spoken one.
    qsizetype toSource(int spoken) const;
};

namespace EditorAccessibility {
// Registers the editor's accessible interface with Qt (once; later calls do nothing).
void install();
}
