#pragma once

#include <QStringView>

// Focus mode's painter. For now it holds the one test that book paragraphs share with it.
class EditorFocusPainter
{
public:
    // Whether a paragraph is prose: not a heading, quote, table row, list item, code fence or
    // indented code. The paragraph may carry its line ending.
    static bool isProse(QStringView paragraph);
};
