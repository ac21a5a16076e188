/*
 * Describes the writing text view to assistive technology: its text as it is spoken, and each
 * labelled object in it as a child picture. The spoken text comes from the view's display
 * projection, along with a map from shown offsets to spoken ones. The child methods all start from
 * one list of objects, rebuilt from the view's labels on each call, so indexes follow the current
 * text. Child elements are made on demand and kept by display offset. Nothing here takes effect
 * until the factory is installed.
 */
#include "VarneEditorKit/WritingView/WritingAccessibility.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "MarkdownRichContent/MarkdownRichProjection.h"

#include <QImage>
#include <QPointer>

#include <algorithm>
#include <mutex>

namespace {

// One rich object drawn in the text, as a picture with its label.
class WritingObjectAccessible : public QAccessibleInterface
{
public:
    // The element is known by its offset in the shown text alone, and looks up its label and
    // picture there on each request.
    WritingObjectAccessible(WritingTextView *view, qsizetype display) : m_view(view), m_display(display) {}

    // The view pointer clears itself when the view is destroyed, so an element that outlives its
    // view or its label turns invalid instead of dangling.
    bool isValid() const override { return m_view && m_view->richObjectAccessibilityLabels.contains(m_display); }
    // There is no QObject behind a drawn object, which is why these elements are registered by
    // hand.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view && m_view->window() ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_view || !m_view->isVisible();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_view->richObjectAccessibilityLabels.value(m_display);
        case QAccessible::Help:
        case QAccessible::Description:
            return WritingAccessibleText::objectHint;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid() || !m_view->layoutManager())
            return {};
        QRectF box = m_view->layoutManager()->boundingRect({m_display, 1});
        // The object's picture is drawn from its character on, as wide as the picture.
        if (const auto picture = m_view->attributes().value<QImage>(TextAttributeKey::varneBlockImage, m_display))
            box.setWidth(std::max(box.width(), picture->deviceIndependentSize().width()));
        box = EditorViewGeometry::toViewport(*m_view, box);
        // Rounds outwards so that no edge is cut off: a box from 10.4 to 30.6 becomes 10 to 31.
        const QRect local = box.toAlignedRect();
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    qsizetype display() const { return m_display; }

private:
    QPointer<WritingTextView> m_view;
    qsizetype m_display;
};

} // namespace

WritingAccessibleText::WritingAccessibleText(WritingTextView *view) : EditorAccessibleText(view) {}

WritingAccessibleText::~WritingAccessibleText()
{
    // With no QObject of their own, the children would not leave Qt's registry when the view goes,
    // so they are taken out here.
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

WritingTextView *WritingAccessibleText::view() const
{
    return static_cast<WritingTextView *>(widget());
}

EditorAccessibleText::Spoken WritingAccessibleText::spoken() const
{
    const WritingTextView *v = view();
    const qsizetype length = v->text().size();
    const WritingDisplayProjection::Projection projection = v->displayProjection({0, length});
    // A character read as nothing lands where the next one read begins.
    QList<qsizetype> map(length + 1, projection.text.size());
    // Runs backwards because an unspoken character takes the entry after it. With three characters
    // and the middle one unspoken, the map is 0, 1, 1, 2; the extra last entry is the end of the
    // text.
    for (qsizetype i = length - 1; i >= 0; --i)
        map[i] = projection.location(i).value_or(map[i + 1]);
    return {projection.text, map};
}

QList<WritingAccessibleText::Object> WritingAccessibleText::objects() const
{
    const WritingTextView *v = view();
    QList<Object> found;
    // Spares projecting the whole text when nothing is labelled.
    if (v->richObjectAccessibilityLabels.isEmpty())
        return found;
    const Spoken s = spoken();
    const qsizetype length = v->text().size();
    for (auto it = v->richObjectAccessibilityLabels.constBegin(); it != v->richObjectAccessibilityLabels.constEnd(); ++it) {
        const qsizetype o = it.key();
        // A label can lie outside the current text; looking it up would run past the map.
        if (o < 0 || o >= length)
            continue;
        const int q = s.toSpoken(o);
        // Only a character that is spoken as the object character gets an element.
        if (q < s.text.size() && s.text.at(q) == QChar(MarkdownRichProjection::objectCharacter))
            found.append({o, q});
    }
    // Puts the children in reading order, so a child's index is its place in the text.
    std::sort(found.begin(), found.end(), [](const Object &a, const Object &b) { return a.display < b.display; });
    return found;
}

int WritingAccessibleText::childCount() const
{
    return int(objects().size());
}

QAccessibleInterface *WritingAccessibleText::child(int index) const
{
    const QList<Object> all = objects();
    if (index < 0 || index >= all.size())
        return nullptr;
    const qsizetype display = all[index].display;
    // The same object gives the same element on each request while Qt still holds it. An id Qt no
    // longer knows falls through and is replaced by a new one.
    if (const auto it = m_children.constFind(display); it != m_children.constEnd()) {
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(*it))
            return known;
    }
    auto *made = new WritingObjectAccessible(view(), display);
    m_children.insert(display, QAccessible::registerAccessibleInterface(made));
    return made;
}

int WritingAccessibleText::indexOfChild(const QAccessibleInterface *child) const
{
    // The cast also gives null for a null child or an element of another type, both answered with
    // -1.
    const auto *object = dynamic_cast<const WritingObjectAccessible *>(child);
    if (!object)
        return -1;
    const QList<Object> all = objects();
    for (int i = 0; i < all.size(); ++i) {
        // Matched by offset and not by index, since objects before it may have come or gone since
        // the element was made.
        if (all[i].display == object->display())
            return i;
    }
    return -1;
}

// The point is in screen coordinates, as the children's rectangles are. An element without a
// layout has an empty rectangle and is never hit.
QAccessibleInterface *WritingAccessibleText::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface *c = child(i);
        if (c && c->rect().contains(x, y))
            return c;
    }
    return nullptr;
}

// Gives the place in the spoken text, not the shown one: an object at display offset 7 after two
// unspoken characters is at 5.
int WritingAccessibleText::childOffset(int index) const
{
    const QList<Object> all = objects();
    return index >= 0 && index < all.size() ? all[index].spoken : -1;
}

namespace WritingAccessibility {

namespace {
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Qt asks with the class name and then with those of its base classes, so a subclass gets here
    // too. Null leaves the object to the other factories.
    if (className == u"WritingTextView") {
        if (auto *view = qobject_cast<WritingTextView *>(object))
            return new WritingAccessibleText(view);
    }
    return nullptr;
}
} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt asks the newest factory first: the general editor's must be there before this one.
        EditorAccessibility::install();
        QAccessible::installFactory(factory);
    });
}

} // namespace WritingAccessibility
