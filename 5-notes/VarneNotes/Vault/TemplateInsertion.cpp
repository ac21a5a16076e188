// Template insertion into a note, and note values made from text.
#include "VarneNotes/Vault/VarneNote.h"

#include "Platform/Graphemes.h"
#include "Platform/Paths.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"
#include "VarneNotes/Vault/TemplatePropertyMerge.h"
#include "VarneNotes/Vault/TemplateTokens.h"

// The front matter is kept twice, as parsed values and as the raw block. Code that changes one has
// to keep the other in step, as insertingTemplate() does for the keys it carries over.
VarneNote VarneNote::parsing(const QString &text, const QString &relativePath, const QString &fileURL)
{
    FrontmatterCodec::SplitResult split = FrontmatterCodec::split(text);
    VarneNote note;
    note.relativePath = relativePath;
    note.fileURL = fileURL;
    note.frontmatter = std::move(split.frontmatter.values);
    note.body = std::move(split.body);
    note.frontmatterRaw = std::move(split.frontmatter.raw);
    return note;
}

// Works on a copy and leaves this note as it is. Properties are settled first, then the template's
// body is added at the end; the result is empty when nothing would change.
std::optional<TemplateInsertion> VarneNote::insertingTemplate(const QString &fileContents,
                                                              const QMap<QString, QString> &answers,
                                                              const QDateTime &now, const DateCalendar &calendar) const
{
    TemplateTokens::Context context;
    context.folder = Paths::deletingLastPathComponent(relativePath);
    context.title = title();
    // Folder "Projects" and title "Plan" give "Projects/Plan.md"; a note at the top level gets no
    // leading slash.
    context.path = (context.folder.isEmpty() ? context.title : context.folder + u'/' + context.title) + u".md"_qs;
    context.now = now;
    context.answers = answers;
    context.calendar = calendar;

    // Expanded before the split, so tokens in the template's front matter are replaced too.
    const QString expanded = TemplateTokens::apply(fileContents, context);
    const FrontmatterCodec::SplitResult templ = FrontmatterCodec::split(expanded);

    VarneNote changed = *this;
    if (const auto carried =
            TemplatePropertyMerge::transplant(templ.frontmatter.raw, frontmatterRaw, frontmatter)) {
        changed.frontmatterRaw = carried->raw;
        // The values of the placed keys are read back from the new block, so the map agrees with
        // the raw text before the merge.
        const QMap<QString, QString> values = FrontmatterCodec::split(carried->raw + u'\n').frontmatter.values;
        for (const QString &key : carried->keys)
            changed.frontmatter.insert(key, values.value(key));
    }
    // The note's unrepresentable keys are taken from the changed block, since the step above may
    // have just added some.
    changed.frontmatter = TemplatePropertyMerge::merge(templ.frontmatter.values,
                                                       FrontmatterCodec::unrepresentableKeys(templ.frontmatter.raw),
                                                       changed.frontmatter,
                                                       FrontmatterCodec::unrepresentableKeys(changed.frontmatterRaw));

    const TemplateTokens::CursorSplit split = TemplateTokens::splitCursor(templ.body);
    std::optional<qsizetype> caret;
    // A template with a blank body adds no text and sets no caret.
    if (!trimmedView(split.text, TrimSet::whitespaceAndNewlines).isEmpty()) {
        qsizetype dropped = 0;
        // The separator below provides the gap, so the template's own leading line breaks would
        // only widen it.
        while (dropped < split.text.size() && split.text[dropped] == u'\n')
            ++dropped;
        const QStringView tail = QStringView(split.text).mid(dropped);
        // "Hi" gets two line breaks and "Hi" with a final line break gets one, so either way one
        // blank line follows.
        const QString separator = changed.body.isEmpty()          ? QString()
                                  : changed.body.endsWith(u'\n') ? u"\n"_qs
                                                                  : u"\n\n"_qs;
        const qsizetype base = Graphemes::count(changed.body) + Graphemes::count(separator);
        changed.body += separator;
        changed.body += tail;
        // With body "Hi" and a two-break separator, base is 4. If one leading break was dropped
        // and the cursor stood at offset 2, the caret is 4 + 2 - 1 = 5. A cursor inside the
        // dropped breaks would fall before the new text, so max() holds it at base.
        if (split.offset)
            caret = std::max(base, base + *split.offset - dropped);
    }
    if (changed.frontmatter == frontmatter && changed.body == body && changed.frontmatterRaw == frontmatterRaw)
        return std::nullopt;
    return TemplateInsertion{changed, caret};
}
