/*
 * Builds the starter notes and the example board as text in memory, without touching the disk.
 * notes() puts each file together with note(), choosing some sentences by device; board() writes
 * JSON by hand from node and edge pieces, with quoted() escaping the strings. The pieces refer to
 * each other by name: links in the bodies use note titles, and the board's file cards use title
 * plus ".md". A renamed title must therefore be changed in all of these places. linkTargets()
 * reads such links back out of a text.
 */
#include "VarneNotes/Vault/StarterVault.h"

#include <QKeySequence>

namespace StarterVault {

namespace {

// One property "tags: [guide]" and paragraphs "A" and "B" give a "---" line, the property, a "---"
// line, a blank line, "A", a blank line and "B" with a final line break. Properties go in as they
// are, so each must already be a valid YAML line.
QString note(const QStringList &properties, const QStringList &paragraphs)
{
    return u"---\n"_qs + properties.join(u'\n') + u"\n---\n\n"_qs + paragraphs.join(u"\n\n"_qs) + u'\n';
}

// A JSON string literal.
QString quoted(QStringView text)
{
    // Only the quote, the backslash and the line break are escaped. JSON allows no other raw
    // control characters in a string either, so texts passed here must not hold a tab, for
    // example.
    QString out = u"\""_qs;
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c == u'\n')
            out += u"\\n"_qs;
        else
            out += c;
    }
    return out + u'"';
}

// A shortcut as this computer's keyboard names it ("Ctrl+Alt+G").
QString shortcutText(QKeyCombination keys)
{
    // NativeText follows the platform the program runs on, so the same keys can read differently
    // in notes made on different systems.
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

} // namespace

QList<Note> notes(Device device)
{
    const bool mac = device == Device::mac;
    const QString guide = u"tags: [guide]"_qs;
    // The title is the same text as firstNote in the header, and the board's first file card
    // points to it as "Start Here.md".
    const Note start{
        u"Start Here"_qs,
        note({guide},
             {u"Welcome to your vault. It is a folder of plain Markdown files on your own disk, so any text "
              u"editor can open them, today or years from now."_qs,
              u"Three things worth trying, in order:"_qs,
              u"- [[Linking Notes]] - how notes connect, and why it matters\n"
              u"- [[Daily Notes]] - the fastest way to start writing every day\n"
              u"- [[Tags and Properties]] - light structure when you want it"_qs,
              u"Everything here is an ordinary note: edit it, delete it or make it your own. #guide"_qs})};
    // Only the desktop wording names a shortcut. Both wordings fill the same paragraph of "Linking
    // Notes".
    const QString graph =
        mac ? u"Open the graph with "_qs + shortcutText(Qt::CTRL | Qt::ALT | Qt::Key_G)
                  + u" while this note is selected: the notes that link here sit in one "
              u"zone and the notes this one links to in another, so their position shows the relationship, and "
              u"it stays put."_qs
            : u"Backlinks are listed at the foot of a note in Read. Renaming a note rewrites the links to it in "
              u"every note, on the desktop and on the phone, so they keep working."_qs;
    const Note linking{
        u"Linking Notes"_qs,
        note({guide},
             {u"Type two square brackets to link to another note. This is a link back to [[Start Here]]."_qs,
              u"As you type inside the brackets, Varne suggests notes at once. A note that does not exist yet "
              u"can be created from the link: write the thought first, organise later."_qs,
              graph, u"See also: [[Daily Notes]] #guide"_qs})};
    // A sentence that opens a paragraph; the text joined to it below begins with a space for that
    // reason.
    const QString today = mac ? u"Press "_qs + shortcutText(Qt::CTRL | Qt::SHIFT | Qt::Key_D) + u" for today's note."_qs
                              : u"Today's note is at the top of the Today tab, and what you capture there lands in it."_qs;
    const Note daily{
        u"Daily Notes"_qs,
        note({guide},
             {today + u" It is named by date and is just a note, so it can link to anything: [[Start Here]], "
                      u"[[Linking Notes]], a project, a person."_qs,
              u"One note per day with links outward and no folders to maintain is how long-time note keepers "
              u"work. #guide"_qs})};
    // Completes "Tick the check box of the "reviewed" property ...", as the two devices show the
    // properties in different places.
    const QString place = mac ? u"above"_qs : u"in the properties under the title"_qs;
    // Has its own properties instead of the shared guide line, since its text asks the reader to
    // tick "reviewed" and names both tags and properties.
    const Note tags{
        u"Tags and Properties"_qs,
        note({u"status: example"_qs, u"tags: [guide, reference]"_qs, u"reviewed: false"_qs},
             {u"The block at the top of this file is front matter, plain YAML that Varne shows as editable "
              u"properties. Tick the check box of the \"reviewed\" property "_qs
                  + place + u" and the file on your disk changes to match."_qs,
              u"Inline tags (#tags) work anywhere in the text. Both tags and properties are optional."_qs,
              u"Back to [[Start Here]]."_qs})};
    return {start, linking, daily, tags};
}

// The layout is fixed and the same for both devices; only the sentence on the text card differs.
QString board(Device device)
{
    const QString sentence =
        device == Device::mac
            ? u"Double-click empty space for a new card. Drag from a card's edge to connect it to another one."_qs
            : u"Tap + for a new card. Tap a card, then drag one of its dots to another card to connect them."_qs;
    // These are real line breaks; quoted() turns them into escapes when the text goes into the
    // JSON.
    const QString text = u"# Drag me\n\n"_qs + sentence;
    // The last argument holds the members particular to the node's type and must already be valid
    // JSON, as it goes in unquoted. It is filled in last because each arg() call replaces the
    // lowest marker left in the string: a "%1" inside a card's text would otherwise be taken for a
    // marker by a later call.
    auto node = [](QString id, QString type, int x, int y, int width, int height, QString rest) {
        return QStringLiteral("    {\"id\": %1, \"type\": %2, \"x\": %3, \"y\": %4, \"width\": %5, \"height\": %6, %7}")
            .arg(quoted(id), quoted(type))
            .arg(x)
            .arg(y)
            .arg(width)
            .arg(height)
            .arg(rest);
    };
    // An empty side or label leaves its member out of the object, while the end style is written
    // each time.
    auto edge = [](QString id, QString from, QString fromSide, QString to, QString toSide, QString toEnd,
                   QString label) {
        QString out = u"    {\"id\": "_qs + quoted(id) + u", \"fromNode\": "_qs + quoted(from);
        if (!fromSide.isEmpty())
            out += u", \"fromSide\": "_qs + quoted(fromSide);
        out += u", \"toNode\": "_qs + quoted(to);
        if (!toSide.isEmpty())
            out += u", \"toSide\": "_qs + quoted(toSide);
        out += u", \"toEnd\": "_qs + quoted(toEnd);
        if (!label.isEmpty())
            out += u", \"label\": "_qs + quoted(label);
        return out + u'}';
    };
    // These ids are named because both the nodes and the edges use them; an edge must name the id
    // of a node on the board.
    const QString textCard = u"c3d4e5f607182930"_qs, startCard = u"d4e5f60718293041"_qs,
                  linkingCard = u"e5f6071829304152"_qs, linkCard = u"f607182930415263"_qs;
    // The group comes first because JSON Canvas draws earlier nodes beneath later ones. It spans x
    // from -60 to 840 and y from -80 to 440, which holds every card: the rightmost ends at 400 +
    // 320 = 720 and the lowest at 250 + 160 = 410. Moving or enlarging a card may mean enlarging
    // the group.
    const QStringList nodes = {
        node(u"b1a7c2d4e5f60718"_qs, u"group"_qs, -60, -80, 900, 520,
             u"\"label\": "_qs + quoted(u"How this board works")),
        node(textCard, u"text"_qs, 0, 0, 300, 160, u"\"color\": \"4\", \"text\": "_qs + quoted(text)),
        node(startCard, u"file"_qs, 400, 0, 320, 200, u"\"file\": "_qs + quoted(u"Start Here.md")),
        node(linkingCard, u"file"_qs, 400, 250, 320, 160, u"\"file\": "_qs + quoted(u"Linking Notes.md")),
        node(linkCard, u"link"_qs, 0, 250, 300, 140,
             u"\"color\": \"6\", \"url\": "_qs + quoted(u"https://jsoncanvas.org")),
    };
    // The named sides face each other in the layout: the text card ends at x 300 and the start
    // card begins at 400, while the link card at y 250 lies below the text card's end at 160. The
    // second edge leaves its sides and label out.
    const QStringList edges = {
        edge(u"0718293041526374"_qs, textCard, u"right"_qs, startCard, u"left"_qs, u"arrow"_qs,
             u"click through"_qs),
        edge(u"1829304152637485"_qs, startCard, {}, linkingCard, {}, u"arrow"_qs, {}),
        edge(u"2930415263748596"_qs, linkCard, u"top"_qs, textCard, u"bottom"_qs, u"none"_qs, u"the format"_qs),
    };
    // The separators go between the elements only, since JSON allows no comma after the last one.
    return u"{\n  \"nodes\": [\n"_qs + nodes.join(u",\n"_qs) + u"\n  ],\n  \"edges\": [\n"_qs + edges.join(u",\n"_qs)
        + u"\n  ]\n}\n"_qs;
}

// "[[A|b]] and [[C" gives just "A|b": an opening without a closing ends the scan.
QStringList linkTargets(QStringView text)
{
    QStringList targets;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u"[[", from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u"]]", open + 2);
        if (close < 0)
            break;
        // For "[[AB]]" open is 0 and close is 4, so two characters are taken from position 2.
        // "[[]]" gives an empty target.
        targets.append(text.sliced(open + 2, close - open - 2).toString());
        // Continuing after the closing brackets means each round moves forward, so the loop ends.
        from = close + 2;
    }
    return targets;
}

} // namespace StarterVault
