/*
 * Finds the drawn task box under a point and flips a task's box in the Markdown. The hit test
 * walks the list glyph attribute and asks marginLabelRect where each box sits, so it depends on
 * the layout; toggleTask works from the text alone and finds the box again by matching the line.
 */
#include "VarneEditorKit/TextView/TaskBoxes.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/TaskMarker.h"

#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"
#include "Platform/Regex.h"
#include "Platform/TextLines.h"

#include <QApplication>
#include <QFontMetricsF>

namespace TaskBoxes {

namespace Key = TextAttributeKey;

std::optional<qsizetype> taskCheckboxLocation(const EditorTextEdit &editor, QPointF point)
{
    const EditorLayoutManager *layout = editor.layoutManager();
    const AttributeStore &storage = editor.attributes();
    if (!layout || storage.length() == 0)
        return std::nullopt;
    // marginLabelRect answers in container coordinates, so the point has to be converted before
    // the two are compared.
    const QPointF p = EditorViewGeometry::toContainer(editor, point);
    std::optional<qsizetype> answer;
    storage.enumerateAttribute(Key::varneListGlyph, {0, storage.length()}, [&](const QVariant &value, TextRange run) {
        const qsizetype i = run.location;
        if (value.metaType() != QMetaType::fromType<QString>())
            return true;
        const QString glyph = value.toString();
        // Bullets travel under the same attribute, so a run counts as a task only with a box glyph
        // and the checked attribute, whatever that attribute's value.
        if ((glyph != QStringLiteral("☐") && glyph != QStringLiteral("☑")) || !storage.has(Key::varneTaskChecked, i))
            return true;
        const std::optional<QRectF> label = marginLabelRect(editor, i, glyph);
        if (!label)
            return true;
        const QRectF box = label->adjusted(-4, -4, 4, 4);
        if (!box.contains(p))
            return true;
        answer = i;
        // Returning false ends the enumeration at the first hit; the true returns above move on to
        // the next run.
        return false;
    });
    return answer;
}

std::optional<QRectF> marginLabelRect(const EditorTextEdit &editor, qsizetype i, const QString &glyph)
{
    const EditorLayoutManager *layout = editor.layoutManager();
    const AttributeStore &storage = editor.attributes();
    if (!layout || i < 0 || i >= storage.length())
        return std::nullopt;
    const auto fragment = layout->lineFragment(i);
    if (!fragment)
        return std::nullopt;
    const QFont font = storage.font(i).value_or(PlatformFonts::systemFont(FontPoints::points(QApplication::font())));
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(glyph), metrics.height());
    const double indent = storage.paragraphStyle(i).value_or(ParagraphStyle{}).firstLineHeadIndent;
    const double x = fragment->rect.x() + indent;
    // With the fragment at x 0, an indent of 24, a 16 point font and a glyph 12 wide, the gap is 8
    // and the label runs from 4 to 16.
    const double gap = 0.5 * FontPoints::points(font);
    const double baseline = layout->location(i).y();
    return QRectF(QPointF(x - gap - size.width(), fragment->rect.y() + baseline - metrics.ascent()), size);
}

bool toggleTask(qsizetype index, EditorTextEdit &editor)
{
    const QString &text = editor.text();
    if (text.isEmpty())
        return false;
    const TextRange line = TextLines::lineRange(text, std::min(index, text.size() - 1));
    const auto match = TaskMarker::pattern().firstMatch(QStringView(text).mid(line.location, line.length));
    if (!match)
        return false;
    // The match counts from the line's start: in "- [ ] a" the box character is at 3, so on a line
    // starting at 10 it is at 13.
    const TextRange box{line.location + match->group(2).location, 1};
    // Anything but a space, "X" as well as "x", counts as ticked and is cleared.
    const QString flipped = text[box.location] == u' ' ? QStringLiteral("x") : QStringLiteral(" ");
    // One character replaces one, so the selection's offsets still fit the text and can be passed
    // through unchanged.
    return editor.replace(box, flipped, editor.selectedRange());
}

} // namespace TaskBoxes
