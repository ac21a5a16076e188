#pragma once

#include "VarneEditorKit/TextView/EditorAccessibility.h"

#include <QHash>

class WritingTextView;

// A writing text view as assistive technologies read it: the spoken text of the editor (hidden
// markers left out, drawn numbers and bullets read), in which every rich object stands as one
// U+FFFC character, and one graphic child per labelled object, named by its label, with the hint
// "Double-click or press Return to edit". AT-SPI, through Qt, has no way to tie a child to its
// character; childOffset gives it to callers inside the program.
class WritingAccessibleText : public EditorAccessibleText
{
public:
    explicit WritingAccessibleText(WritingTextView *view);
    ~WritingAccessibleText() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    // The spoken offset of the object character a child stands for; −1 for none.
    int childOffset(int index) const;

    static inline const QString objectHint = QStringLiteral("Double-click or press Return to edit");

protected:
    // The view's readable projection: drawn glyphs, callout glyphs and scene breaks are read.
    Spoken spoken() const override;

private:
    struct Object {
        qsizetype display; // the object character in the view's text
        int spoken;        // the same character in the spoken text
    };
    QList<Object> objects() const;
    WritingTextView *view() const;

    mutable QHash<qsizetype, QAccessible::Id> m_children; // by display offset
};

namespace WritingAccessibility {
// Registers the writing view's accessible interface with Qt (once; later calls do nothing).
void install();
}
