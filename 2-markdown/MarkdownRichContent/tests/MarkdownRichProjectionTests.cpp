/*
 * Checks a projection that shows Markdown source as display text in which a table, picture,
 * equation or diagram shrinks to one object character. The first tests map positions and ranges
 * between the two texts and settle which object wins where several could. The later ones follow an
 * edit: edit() compares a changed display with the current one and gives a source edit, and
 * applyingProseEdit() takes that edit with the same changed display and gives the next projection.
 * The last test runs this path on generated documents and compares the outcome with a projection
 * built from scratch.
 */
#include "MarkdownRichContent/MarkdownRichProjection.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using Kind = MarkdownRichContent::Kind;
using Affinity = MarkdownRichProjection::Affinity;
using SourceEdit = MarkdownRichProjection::SourceEdit;

// Stands for a whole object in the display. It is one UTF-16 unit, so an object's displayRange has
// length 1 however long its source is.
const QChar object(MarkdownRichProjection::objectCharacter);

// "Preface.\n\n" is ten units; the table after it is forty.
const QString tableText = QStringLiteral("Preface.\n\n| Name | Value |\n| --- | --- |\n| a | 1 |\n\nAfter.");

// Swaps the object character for a visible '@', so that a failure message shows where the objects
// sit.
std::string described(const MarkdownRichProjection &p)
{
    QString out = p.display();
    out.replace(object, u'@');
    return out.toStdString();
}

} // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay outside the
// unnamed namespace.
void PrintTo(const MarkdownRichProjection::SourceEdit &edit, std::ostream *os)
{
    *os << "{" << edit.range.location << ", " << edit.range.length << "} → \"" << edit.replacement.toStdString()
        << "\"";
}

void PrintTo(const MarkdownRichProjection &p, std::ostream *os)
{
    *os << "display \"" << described(p) << "\", " << p.objects().size() << " objects";
}

TEST(MarkdownRichProjection, TableExampleMapsBothWays)
{
    const MarkdownRichProjection p(tableText, MarkdownRichProjection::defaultKinds());
    ASSERT_EQ(p.objects().size(), 1);
    const MarkdownRichProjection::Object &table = p.objects()[0];
    EXPECT_EQ(table.kind, Kind::table);
    EXPECT_EQ(table.sourceRange, (TextRange{10, 40}));
    EXPECT_EQ(table.displayRange, (TextRange{10, 1}));
    EXPECT_EQ(table.source, tableText.sliced(10, 40));
    EXPECT_EQ(p.display(), QStringLiteral("Preface.\n\n") + object + QStringLiteral("\n\nAfter."));

    EXPECT_EQ(p.sourceLocation(10), 10);
    // Display 11 lies just behind the object character and so maps to the table's end, 10 + 40 =
    // 50. From there on source and display differ by 39, the 40 units less the one that stands for
    // them.
    EXPECT_EQ(p.sourceLocation(11), 50);
    EXPECT_EQ(p.sourceLocation(12), 51);
    // Source 30 is inside the table and has no display position of its own, so the affinity picks
    // the side of the object character.
    EXPECT_EQ(p.displayLocation(30, Affinity::before), 10);
    EXPECT_EQ(p.displayLocation(30, Affinity::after), 11);
    // The table's own ends count as outside it: 50 stays behind the object even with the affinity
    // before, and 10 stays in front even with after.
    EXPECT_EQ(p.displayLocation(50, Affinity::before), 11);
    EXPECT_EQ(p.displayLocation(10, Affinity::after), 10);

    // Ends of both texts are valid; one beyond is not.
    EXPECT_EQ(p.sourceLocation(p.display().size()), tableText.size());
    EXPECT_EQ(p.sourceLocation(p.display().size() + 1), std::nullopt);
    EXPECT_EQ(p.sourceLocation(-1), std::nullopt);
    EXPECT_EQ(p.displayLocation(tableText.size(), Affinity::before), p.display().size());
    EXPECT_EQ(p.displayLocation(tableText.size() + 1, Affinity::before), std::nullopt);

    // Part of the object widens to the whole object character.
    EXPECT_EQ(p.displayRange({20, 5}), (TextRange{10, 1}));
    // An empty range inside the object stays empty and falls in front of the object character; it
    // does not widen.
    EXPECT_EQ(p.displayRange({30, 0}), (TextRange{10, 0}));
    // Source 55 is five units past the table's end, so it becomes display 55 - 39 = 16.
    EXPECT_EQ(p.displayRange({0, 55}), (TextRange{0, 16}));
    EXPECT_EQ(p.displayRange({0, tableText.size() + 1}), std::nullopt);
    EXPECT_EQ(p.sourceRange({10, 1}), (TextRange{10, 40}));
    // Display 9 to 12 takes in the line break on each side of the object, so the source runs from
    // 9 to 51, which is 42 units.
    EXPECT_EQ(p.sourceRange({9, 3}), (TextRange{9, 42}));
    EXPECT_EQ(p.sourceRange({-1, 1}), std::nullopt);
}

TEST(MarkdownRichProjection, WithoutObjectsEverythingIsTheIdentity)
{
    const QString text = QStringLiteral("Plain *prose* with a [link](x) and `code $x$`.");
    for (const QSet<Kind> &kinds : {MarkdownRichProjection::defaultKinds(), QSet<Kind>{}}) {
        const MarkdownRichProjection p(text, kinds);
        EXPECT_EQ(p.display(), text);
        EXPECT_TRUE(p.objects().isEmpty());
        // The bound is inclusive because the position after the last unit is valid too.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            EXPECT_EQ(p.sourceLocation(i), i);
            EXPECT_EQ(p.displayLocation(i, Affinity::after), i);
        }
    }
    // The empty kind set projects nothing, even where objects are.
    const MarkdownRichProjection none(tableText, {});
    EXPECT_EQ(none.display(), tableText);
}

TEST(MarkdownRichProjection, ChoosesAmongNestedAndTiedObjects)
{
    // A picture inside a projected table is part of the table.
    const QString nested = QStringLiteral("| a | b |\n| --- | --- |\n| ![p](p.png) | 1 |\n");
    const MarkdownRichProjection inTable(nested, MarkdownRichProjection::defaultKinds());
    ASSERT_EQ(inTable.objects().size(), 1);
    EXPECT_EQ(inTable.objects()[0].kind, Kind::table);

    // Without a leading pipe the picture and the table start together; the picture sorts first
    // and wins, the rest of the table stays prose.
    const QString tied = QStringLiteral("![p](p.png) | b\n--- | ---\n1 | 2\n");
    const MarkdownRichProjection atStart(tied, MarkdownRichProjection::defaultKinds());
    ASSERT_EQ(atStart.objects().size(), 1);
    EXPECT_EQ(atStart.objects()[0].kind, Kind::image);
    // The picture's source is 11 units long, so the display is the object character followed by
    // the tied text from unit 11.
    EXPECT_EQ(atStart.display(), object + tied.sliced(11));

    // Only the chosen kinds; a code block is never a source of equations.
    const QString mixed = QStringLiteral("Sum $a+b$ here.\n\n```\n$x$\n```\n\n```mermaid\ngraph TD\nA-->B\n```\n");
    const MarkdownRichProjection equations(mixed, {Kind::equation});
    ASSERT_EQ(equations.objects().size(), 1);
    EXPECT_EQ(equations.objects()[0].source, QStringLiteral("$a+b$"));
    const MarkdownRichProjection all(mixed, MarkdownRichProjection::defaultKinds());
    ASSERT_EQ(all.objects().size(), 2);
    EXPECT_EQ(all.objects()[1].kind, Kind::mermaidDiagram);
    // The equation's object character is at display 4, right after "Sum ", so a search from 5
    // finds the diagram's.
    EXPECT_EQ(all.objects()[1].displayRange.location, all.display().indexOf(object, 5));
}

TEST(MarkdownRichProjection, TypingBesideAnObject)
{
    const MarkdownRichProjection p(tableText, MarkdownRichProjection::defaultKinds());
    // Gives the display as it would read after typing, which is the form edit() expects: a whole
    // text, not a position.
    const auto typed = [&](qsizetype at, const QString &text) {
        QString display = p.display();
        display.insert(at, text);
        return display;
    };

    // Right before the object character: before its source; the object moves.
    const QString before = typed(10, QStringLiteral("X"));
    const std::optional<SourceEdit> inFront = p.edit(before);
    ASSERT_EQ(inFront, (SourceEdit{{10, 0}, QStringLiteral("X")}));
    const std::optional<MarkdownRichProjection> moved = p.applyingProseEdit(*inFront, before);
    ASSERT_TRUE(moved);
    // One unit typed in front shifts both of the object's ranges by one and leaves their lengths
    // alone.
    EXPECT_EQ(moved->objects()[0].sourceRange, (TextRange{11, 40}));
    EXPECT_EQ(moved->objects()[0].displayRange, (TextRange{11, 1}));
    EXPECT_EQ(moved->source(), QString(tableText).insert(10, u'X'));

    // Right after it: after its source; the object stays.
    const QString after = typed(11, QStringLiteral("Y"));
    const std::optional<SourceEdit> behind = p.edit(after);
    ASSERT_EQ(behind, (SourceEdit{{50, 0}, QStringLiteral("Y")}));
    const std::optional<MarkdownRichProjection> stayed = p.applyingProseEdit(*behind, after);
    ASSERT_TRUE(stayed);
    EXPECT_EQ(stayed->objects()[0].sourceRange, (TextRange{10, 40}));
    EXPECT_EQ(stayed->display(), after);
}

TEST(MarkdownRichProjection, RefusesEditsThatTouchObjects)
{
    const MarkdownRichProjection p(tableText, MarkdownRichProjection::defaultKinds());
    QString deleted = p.display();
    deleted.remove(10, 1);
    EXPECT_EQ(p.edit(deleted), std::nullopt);
    QString overtyped = p.display();
    // Replaces the line break at 9 together with the object character at 10, so the change is only
    // partly prose.
    overtyped.replace(9, 2, QStringLiteral("zz"));
    EXPECT_EQ(p.edit(overtyped), std::nullopt);
    // An unchanged display also gives no edit, so an empty result does not by itself mean that an
    // edit was refused.
    EXPECT_EQ(p.edit(p.display()), std::nullopt);
    // New text may not bring in an object character, even far from an existing object.
    EXPECT_EQ(p.editText({0, 0}, QStringLiteral("a") + object), std::nullopt);
    EXPECT_EQ(p.editText({p.display().size(), 1}, QStringLiteral("a")), std::nullopt);

    // A source edit reaching into the object is refused; at its start or end it is allowed.
    EXPECT_EQ(p.applyingProseEdit({{45, 2}, QStringLiteral("q")}, p.display()), std::nullopt);
    // The range 8 to 11 reaches just one unit into the table, which starts at 10, and that is
    // enough to refuse it.
    EXPECT_EQ(p.applyingProseEdit({{8, 3}, QString()}, p.display()), std::nullopt);
    QString atEnd = p.display();
    atEnd.insert(11, u'!');
    EXPECT_TRUE(p.applyingProseEdit({{50, 0}, QStringLiteral("!")}, atEnd));
    // The changed display must be the one the edit gives.
    EXPECT_EQ(p.applyingProseEdit({{50, 0}, QStringLiteral("!")}, p.display()), std::nullopt);
}

TEST(MarkdownRichProjection, ReplacesAnObjectOnlyByTheSameKindOfObject)
{
    const QString text = QStringLiteral("Area $a^2$ and more.");
    const MarkdownRichProjection p(text, MarkdownRichProjection::defaultKinds());
    ASSERT_EQ(p.objects().size(), 1);
    const qsizetype at = p.objects()[0].displayRange.location;

    // The equation follows the five units of "Area " and is itself five units long, hence {5, 5}.
    // The location must be that of the object character; one further on gives nothing.
    EXPECT_EQ(p.editObject(at, QStringLiteral("$b$")), (SourceEdit{{5, 5}, QStringLiteral("$b$")}));
    EXPECT_EQ(p.editObject(at + 1, QStringLiteral("$b$")), std::nullopt);

    const std::optional<MarkdownRichProjection> replaced = p.replacingObject(at, QStringLiteral("$\\pi r^2$"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->source(), QStringLiteral("Area $\\pi r^2$ and more."));
    EXPECT_EQ(replaced->objects()[0].source, QStringLiteral("$\\pi r^2$"));

    EXPECT_EQ(p.replacingObject(at, QStringLiteral("plain")), std::nullopt);        // no longer an equation
    EXPECT_EQ(p.replacingObject(at, QStringLiteral("$a$ and $b$")), std::nullopt);  // split in two
    EXPECT_EQ(p.replacingObject(at, QStringLiteral("![p](p.png)")), std::nullopt);  // another kind
}

// A prose edit carried through the projection must give exactly what projecting the edited
// source afresh gives. Documents mix prose with every default kind; edits change letters inside
// prose words only, so the objects keep parsing the same way.
TEST(MarkdownRichProjection, ProseEditsMatchAFreshProjection)
{
    // The fixed seed makes each run build the same documents, so a failure can be repeated.
    QRandomGenerator random(20240611);
    const QStringList blocks = {
        QStringLiteral("| a | b |\n| --- | --- |\n| ![p](p.png) | $x$ |"),
        QStringLiteral("$$\nx^2 + y^2\n$$"),
        QStringLiteral("![figure](figure.png)"),
        QStringLiteral("```mermaid\ngraph TD\nA-->B\n```"),
        QStringLiteral("```\ncode $notmath$\n```"),
        QStringLiteral("- item with $k$ inside"),
    };
    // Gives one to six lower-case letters, which cannot form Markdown markup or a math delimiter.
    const auto word = [&] {
        QString w;
        const int length = 1 + random.bounded(6);
        for (int i = 0; i < length; ++i)
            w.append(QChar(u'a' + random.bounded(26)));
        return w;
    };

    int carried = 0;
    for (int round = 0; round < 300; ++round) {
        // Build the document, remembering where the prose words are.
        QString source;
        // Source ranges of the generated words. The words inside the fixed blocks are left out,
        // since changing those could alter an object.
        QList<TextRange> words;
        const int count = 2 + random.bounded(5);
        for (int b = 0; b < count; ++b) {
            if (!source.isEmpty())
                source.append(QStringLiteral("\n\n"));
            if (random.bounded(2) == 0) {
                source.append(blocks[random.bounded(int(blocks.size()))]);
                continue;
            }
            const int wordCount = 1 + random.bounded(6);
            for (int w = 0; w < wordCount; ++w) {
                if (w > 0)
                    source.append(random.bounded(4) == 0 ? QStringLiteral(" $m$ ") : QStringLiteral(" "));
                const QString text = word();
                // Must run before the append, while the source's size is still the word's start.
                words.append({source.size(), text.size()});
                source.append(text);
            }
        }
        if (words.isEmpty())
            continue;

        const MarkdownRichProjection p(source, MarkdownRichProjection::defaultKinds());
        // Insert, delete or replace letters inside one word.
        const TextRange target = words[random.bounded(int(words.size()))];
        // The start may be the word's end, and the length reaches at most to that end. For a word
        // at {10, 4} the start is 10 to 14, and from 12 at most two letters go.
        const qsizetype from = target.location + random.bounded(int(target.length + 1));
        const qsizetype length = random.bounded(int(target.end() - from + 1));
        const QString replacement = random.bounded(3) == 0 ? QString() : word();

        // Words lie outside the objects, so the range keeps its length and only its location
        // changes.
        const std::optional<TextRange> displayed = p.displayRange({from, length});
        ASSERT_TRUE(displayed);
        QString changedDisplay = p.display();
        changedDisplay.replace(displayed->location, displayed->length, replacement);
        QString edited = source;
        edited.replace(from, length, replacement);
        const MarkdownRichProjection fresh(edited, MarkdownRichProjection::defaultKinds());

        const std::optional<SourceEdit> sourceEdit = p.edit(changedDisplay);
        // An empty replacement for an empty range, or letters replaced by the same letters,
        // changes nothing, and then edit() must give no edit.
        if (changedDisplay == p.display()) {
            EXPECT_EQ(sourceEdit, std::nullopt);
            continue;
        }
        ASSERT_TRUE(sourceEdit) << described(p);
        // Only the resulting projection is compared. Where letters repeat, the edit found may sit
        // elsewhere than the one made above and still give the same text.
        const std::optional<MarkdownRichProjection> result = p.applyingProseEdit(*sourceEdit, changedDisplay);
        ASSERT_TRUE(result) << described(p);
        EXPECT_EQ(*result, fresh) << "source: " << source.toStdString() << "\nedited: " << edited.toStdString();
        ++carried;
    }
    // The documents must have given the edits something to cross.
    EXPECT_GT(carried, 150);
}
