/*
 * Follows template text from its tokens to the finished note. TemplateTokens fills dates, names
 * and prompt answers; TemplatePropertyMerge joins the template's front matter with the note's;
 * insertingTemplate combines both and reports where the caret goes; QuickCapture builds on the
 * same tokens for single lines. The tests pass in the time, the time zone and, where it matters,
 * the locale, so the results do not depend on the machine. Most are tables of input and expected
 * text, where the odd rows carry the rules.
 */
#include "QStringPrinting.h"

#include "VarneNotes/Vault/QuickCapture.h"
#include "VarneNotes/Vault/TemplatePropertyMerge.h"
#include "VarneNotes/Vault/TemplateTokens.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <gtest/gtest.h>

#include <random>

namespace {
// Shared by most tests below. It is an hour ahead of UTC in December, which makes a mix-up of the
// two visible.
const DateCalendar berlin{u"gregorian"_qs, u"Europe/Berlin"_qs};

// 2026-12-15 14:05 in Berlin.
QDateTime testNow()
{
    return QDateTime::fromSecsSinceEpoch(1797339900, Qt::UTC);
}

// The braces fill the fields by position: title, time, folder, path, prompt answers, calendar and
// locale. A change to the field order in Context has to be repeated here.
TemplateTokens::Context context(const QDateTime &now = testNow())
{
    return {u"Plan"_qs, now, u"Projects"_qs, u"Projects/Plan.md"_qs, {{u"Client"_qs, u"Acme"_qs}}, berlin, u"en_US"_qs};
}
} // namespace

TEST(TemplateTokens, FillsTokens)
{
    // Guards the bare number in testNow: if it is changed, this fails before a whole table does.
    ASSERT_EQ(testNow().toString(Qt::ISODate), "2026-12-15T13:05:00Z");
    struct Case {
        const char16_t *text;
        const char16_t *expected;
    };
    // Token names are exact: "{{Date}}", an empty format and unknown names pass through, and
    // {{cursor}} and {{text}} are left for other steps. Prompt names are trimmed, and names that
    // differ just in case count as one prompt of which only the first spelling is filled, so
    // {{prompt:client}} stays. A prompt without an answer becomes empty, while one without a name
    // stays as text.
    const Case cases[] = {
        {u"{{date}} {{time}}", u"2026-12-15 14:05"},
        {u"{{yesterday}} / {{tomorrow}}", u"2026-12-14 / 2026-12-16"},
        {u"{{title}} in {{folder}} at {{path}}", u"Plan in Projects at Projects/Plan.md"},
        {u"{{date:yyyy}}-W{{date:ww}} {{time:HH:mm:ss}}", u"2026-W51 14:05:00"},
        {u"{{date:EEEE}} and {{date:EEEE}}", u"Tuesday and Tuesday"},
        {u"{{tomorrow:EEE d}}", u"Wed 16"},
        {u"{{date:long}}", u"Tuesday, December 15, 2026"},
        {u"{{date:}} {{Date}} {{weekday}} {{ {{cursor}} {{text}}", u"{{date:}} {{Date}} {{weekday}} {{ {{cursor}} {{text}}"},
        {u"{{prompt: Client }} for {{prompt:client}} and {{prompt: Client }}", u"Acme for {{prompt:client}} and Acme"},
        {u"{{prompt:Missing}}|{{prompt:   }}", u"|{{prompt:   }}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TemplateTokens::apply(QString::fromUtf16(c.text), context()), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();

    // Calendar days across a leap day, and in the context's zone rather than the machine's.
    const QDateTime march1 = QDateTime::fromSecsSinceEpoch(1709251200 + 12 * 3600, Qt::UTC); // 2024-03-01 12:00 UTC
    EXPECT_EQ(TemplateTokens::apply(u"{{yesterday}} {{tomorrow}}"_qs, context(march1)), "2024-02-29 2024-03-02");
    TemplateTokens::Context tokyo = context(QDateTime::fromSecsSinceEpoch(1797375600, Qt::UTC)); // 23:00 UTC
    // Tokyo is nine hours ahead, so 23:00 UTC on the 15th is 08:00 on the 16th. Both the date and
    // the time have to move.
    tokyo.calendar = {u"gregorian"_qs, u"Asia/Tokyo"_qs};
    EXPECT_EQ(TemplateTokens::apply(u"{{date}} {{time}}"_qs, tokyo), "2026-12-16 08:00");
}

TEST(TemplateTokens, LeavesEverythingButTokensAlone)
{
    // Random brace soup: what is not a whole token passes through, and nothing hangs.
    const QStringList pieces{"{", "}", "{{", "}}", "date", ":", "prompt", "x", " ", "cursor", "title", "\n"};
    // A fixed seed gives the same 3000 texts on each run, so a failure can be repeated.
    std::mt19937 random(9);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        // The limit n is drawn once, from 0 to 11, while the pieces are drawn anew on each pass.
        for (int k = 0, n = int(random() % 12); k < n; ++k)
            text += pieces[random() % pieces.size()];
        const QString expanded = TemplateTokens::apply(text, context());
        // Looks at the joined text, since two single "{" pieces next to each other also form an
        // opening.
        if (!text.contains("{{")) {
            EXPECT_EQ(expanded, text);
        }
        // {{date}} grows from 8 to 10 characters, so short texts gain little. An expansion that
        // fed on its own output would break this limit.
        EXPECT_LE(expanded.size(), text.size() + 64);
    }
    // An empty folder gives the path "Plan.md" without a leading slash, and the two spaces around
    // the empty folder name remain.
    EXPECT_EQ(TemplateTokens::newNote(u"{{path}} {{folder}} {{date}}"_qs, u"Plan"_qs, u""_qs, {}, testNow()),
              "Plan.md  2026-12-15");
}

TEST(TemplateTokens, PromptsAndCaret)
{
    // The second spelling is dropped as a repeat and the nameless prompt is ignored. Each result
    // keeps the token exactly as written, blanks included, next to its trimmed name.
    EXPECT_EQ(TemplateTokens::prompts(u"{{prompt: Client }} {{prompt:client}} {{prompt:  }} {{prompt:Due}}"_qs),
              (QList<TemplateTokens::Prompt>{{"Client", "{{prompt: Client }}"}, {"Due", "{{prompt:Due}}"}}));
    // Each marker is removed, but the first one decides the caret.
    EXPECT_EQ(TemplateTokens::splitCursor(u"a{{cursor}}b{{cursor}}c"_qs), (TemplateTokens::CursorSplit{"abc", 1}));
    EXPECT_EQ(TemplateTokens::splitCursor(u"abc"_qs), (TemplateTokens::CursorSplit{"abc", std::nullopt}));
    // Offsets count visible characters: the emoji with its skin tone is four UTF-16 units but one
    // step for the caret.
    EXPECT_EQ(TemplateTokens::splitCursor(u"\U0001F44D\U0001F3FD{{cursor}}"_qs).offset, 1);
}

TEST(TemplateTokens, AnswersInFrontMatterStayValuesOfTheirKey)
{
    // The same prompt stands in five places that need different care: a whole value, part of a
    // value, an item in brackets, an item on its own line, and the body.
    const QString templ = u"---\nclient: {{prompt:Client}}\nnote: Meeting with {{prompt:Client}}\n"
                          u"tags: [{{prompt:Client}}]\nlist:\n  - {{prompt:Client}}\n---\nFor {{prompt:Client}}\n"_qs;
    struct Case {
        const char16_t *answer;
        const char16_t *frontmatter; // the lines between the fences
        const char16_t *body;
    };
    const Case cases[] = {
        {u"Acme", u"client: Acme\nnote: Meeting with Acme\ntags: [Acme]\nlist:\n  - Acme", u"For Acme\n"},
        {u"#comment", u"client: \"#comment\"\nnote: \"Meeting with #comment\"\ntags: [\"#comment\"]\nlist:\n  - \"#comment\"",
         u"For #comment\n"},
        {u"a: b #c", u"client: \"a: b #c\"\nnote: \"Meeting with a: b #c\"\ntags: [\"a: b #c\"]\nlist:\n  - \"a: b #c\"",
         u"For a: b #c\n"},
        {u"\"q\\", u"client: \"\\\"q\\\\\"\nnote: Meeting with \"q\\\ntags: [\"\\\"q\\\\\"]\nlist:\n  - \"\\\"q\\\\\"", u"For \"q\\\n"},
        // A line break never starts a line of its own in the block (a key, the closing fence).
        {u"Acme\nadmin: true\n---\nHIJACK",
         u"client: \"Acme admin: true --- HIJACK\"\nnote: \"Meeting with Acme admin: true --- HIJACK\"\n"
         u"tags: [\"Acme admin: true --- HIJACK\"]\nlist:\n  - \"Acme admin: true --- HIJACK\"",
         u"For Acme\nadmin: true\n---\nHIJACK\n"},
    };
    for (const Case &c : cases) {
        TemplateTokens::Context filled = context();
        filled.answers = {{u"Client"_qs, QString::fromUtf16(c.answer)}};
        const QString result = TemplateTokens::apply(templ, filled);
        EXPECT_EQ(result, u"---\n"_qs + QString::fromUtf16(c.frontmatter) + u"\n---\n"_qs + QString::fromUtf16(c.body))
            << QString::fromUtf16(c.answer).toStdString();
        // Reading the result back shows that no answer added a key or closed the block early. The
        // keys come out sorted, not in template order.
        const VarneNote note = VarneNote::parsing(result, u"Plan.md"_qs, u"/v/Plan.md"_qs);
        EXPECT_EQ(note.frontmatter.keys(), (QStringList{u"client"_qs, u"list"_qs, u"note"_qs, u"tags"_qs}));
    }

    // Callers refuse such an answer with the reason; answers for the body alone may hold lines.
    const QMap<QString, QString> broken{{u"Client"_qs, u"a\nb"_qs}};
    EXPECT_EQ(TemplateTokens::answerProblem(templ, broken),
              u"The answer for \u201CClient\u201D goes into the note\u2019s properties, one line each: it cannot hold "
              u"a line break."_qs);
    // A colon is no reason to refuse an answer, since apply puts quotes around such a value.
    EXPECT_EQ(TemplateTokens::answerProblem(templ, {{u"Client"_qs, u"a: b"_qs}}), std::nullopt);
    // Here the prompt comes after the closing fence, so the line break does no harm.
    EXPECT_EQ(TemplateTokens::answerProblem(u"---\nx: 1\n---\n{{prompt:Client}}"_qs, broken), std::nullopt);
    EXPECT_EQ(TemplateTokens::answerProblem(u"no front matter {{prompt:Client}}"_qs, broken), std::nullopt);
}

TEST(TemplatePropertyMerge, MergesValues)
{
    // noteValue tells a key the note lacks, nullopt, from a key with an empty value.
    struct Case {
        QString key;
        QString templateValue;
        std::optional<QString> noteValue;
        QString expected;
    };
    // Tags and aliases are joined, the note's items first. Repeats are found regardless of case
    // and keep the note's spelling: "[Idea, x]" onto "idea" gives "[idea, x]". For other keys the
    // note's value wins unless it is empty or missing.
    const Case cases[] = {
        {"tags", "[project]", "[idea]", "[idea, project]"},
        {"Tags", "[Idea, x]", "idea", "[idea, x]"},
        {"tags", "[idea]", " [idea] ", "[idea]"},
        {"aliases", "[\"a, b\"]", "[c]", "[c, a, b]"},
        {"status", "planned", "done", "done"},
        {"status", "planned", "", "planned"},
        {"status", "planned", std::nullopt, "planned"},
        {"due", "", std::nullopt, ""},
        {"due", "", "friday", "friday"},
    };
    for (const Case &c : cases) {
        QMap<QString, QString> note;
        if (c.noteValue)
            note.insert(c.key, *c.noteValue);
        const auto merged = TemplatePropertyMerge::merge({{c.key, c.templateValue}}, {}, note, {});
        EXPECT_EQ(merged.value(c.key), c.expected) << c.key.toStdString() << ": " << c.templateValue.toStdString();
        // value() also returns an empty string for a missing key, so the "due" row with an empty
        // result needs this second check.
        EXPECT_TRUE(merged.contains(c.key));
    }
    // Unlike tag items, keys are compared with their case, so both spellings stay.
    const auto both = TemplatePropertyMerge::merge({{"status", "a"}}, {}, {{"Status", "b"}}, {});
    EXPECT_EQ(both, (QMap<QString, QString>{{"status", "a"}, {"Status", "b"}}));
    // A template key named in the second argument is left out of the merged values. Its lines are
    // a matter for transplant.
    EXPECT_EQ(TemplatePropertyMerge::merge({{"meta", "x"}}, {"meta"}, {}, {}), (QMap<QString, QString>{}));
}

TEST(TemplatePropertyMerge, TransplantsWholeSegments)
{
    // A key whose value spans lines cannot be held as one string, so it has to be carried over as
    // raw text.
    const QString nested = "---\nmeta:\n  a: 1\n  b: 2\n---";
    auto placed = TemplatePropertyMerge::transplant(nested, u"---\ntitle: T\n---"_qs, {{"title", "T"}});
    ASSERT_TRUE(placed);
    // A key new to the note goes in after the note's last line, before the closing fence, with its
    // indented lines unchanged.
    EXPECT_EQ(placed->raw, "---\ntitle: T\nmeta:\n  a: 1\n  b: 2\n---");
    EXPECT_EQ(placed->keys, QStringList{"meta"});

    placed = TemplatePropertyMerge::transplant(nested, u"---\nmeta:\ntitle: T\n---"_qs, {{"meta", ""}, {"title", "T"}});
    ASSERT_TRUE(placed);
    // The note already has an empty "meta:", so the block fills that spot and "title" stays behind
    // it.
    EXPECT_EQ(placed->raw, "---\nmeta:\n  a: 1\n  b: 2\ntitle: T\n---");
    // No result means there is nothing to place. The note's own value wins, whether on one line or
    // nested, a template block whose closing fence is incomplete is not used, and without a
    // template block there is nothing to take.
    EXPECT_FALSE(TemplatePropertyMerge::transplant(nested, u"---\nmeta: set\n---"_qs, {{"meta", "set"}}));
    EXPECT_FALSE(TemplatePropertyMerge::transplant(nested, u"---\nmeta:\n  z: 9\n---"_qs, {}));
    EXPECT_FALSE(TemplatePropertyMerge::transplant(u"---\ntags: [a]\n--"_qs, std::nullopt, {}));
    EXPECT_FALSE(TemplatePropertyMerge::transplant(std::nullopt, std::nullopt, {}));

    placed = TemplatePropertyMerge::transplant(u"---\ntags: [a]\n---"_qs, std::nullopt, {});
    ASSERT_TRUE(placed);
    // A note without front matter takes over the template's block as it is.
    EXPECT_EQ(placed->raw, "---\ntags: [a]\n---");
    EXPECT_EQ(placed->keys, QStringList{"tags"});
}

TEST(TemplateInsertion, AppendsBodyAndReportsTheCaret)
{
    // The path supplies what the tokens need: title "Plan" and folder "Projects".
    const auto note = [](const QString &body) {
        VarneNote n = VarneNote::parsing(body, "Projects/Plan.md", "/v/Projects/Plan.md");
        return n;
    };
    const auto insert = [&](const QString &body, const QString &templ) {
        return note(body).insertingTemplate(templ, {}, testNow(), berlin);
    };
    // A caret of nullopt means the template has no cursor marker.
    struct Case {
        QString body;
        QString templ;
        QString expectedBody;
        std::optional<qsizetype> caret;
    };
    // One blank line separates the body from the inserted text, and an empty body gets none. Line
    // feeds at the start of the template are dropped, even when the marker stands between them.
    // Carets count from the start of the whole body: "Intro", two line feeds and "Dear " make 5 +
    // 2 + 5 = 12, and the emoji row gives 1 + 2 = 3.
    const Case cases[] = {
        {"Intro", "Hello", "Intro\n\nHello", std::nullopt},
        {"Intro\n", "Hello", "Intro\n\nHello", std::nullopt}, // the body's own line feed, then one more
        {"", "Hello", "Hello", std::nullopt},
        {"Intro", "\n\nDear {{cursor}}", "Intro\n\nDear ", 12},
        {"Intro", "\n{{cursor}}\nDear", "Intro\n\nDear", 7},
        {"\U0001F44D\U0001F3FD", "{{cursor}}x", "\U0001F44D\U0001F3FD\n\nx", 3},
        {"", "{{title}} {{folder}} {{path}}", "Plan Projects Projects/Plan.md", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto inserted = insert(c.body, c.templ);
        ASSERT_TRUE(inserted) << c.templ.toStdString();
        EXPECT_EQ(inserted->note.body, c.expectedBody) << c.templ.toStdString();
        EXPECT_EQ(inserted->caret, c.caret) << c.templ.toStdString();
    }
    // A template that is blank once its marker is removed inserts nothing, and the missing result
    // tells the caller so.
    EXPECT_FALSE(insert("Intro", "{{cursor}}"));
    EXPECT_FALSE(insert("Intro", " \n\t"));

    // Front matter only: the values merge, tokens filled first, and a second run changes nothing.
    const auto once = insert("Body", "---\ncreated: {{date}}\ntags: [x]\n---\n");
    ASSERT_TRUE(once);
    EXPECT_EQ(once->caret, std::nullopt);
    EXPECT_EQ(once->note.frontmatter.value("created"), "2026-12-15");
    EXPECT_EQ(once->note.body, "Body");
    // Goes through the saved text, so the second run sees what a reopened note would hold.
    // "created" then has a value, the tag is present and the template has no body, which leaves
    // nothing to change.
    VarneNote saved = VarneNote::parsing(once->note.fileContents(), "Projects/Plan.md", "/v/Projects/Plan.md");
    EXPECT_FALSE(saved.insertingTemplate("---\ncreated: {{date}}\ntags: [x]\n---\n", {}, testNow(), berlin));

    VarneNote markdown = VarneNote::parsing("", "Notes.markdown", "/v/Notes.markdown");
    // {{path}} ends in ".md" whatever the ending of the file, and a note at the top level has an
    // empty folder.
    EXPECT_EQ(markdown.insertingTemplate("{{path}}|{{folder}}", {}, testNow(), berlin)->note.body, "Notes.md|");
}

TEST(QuickCapture, LinesAndAppending)
{
    const TemplateTokens::Context at0930 = context(QDateTime::fromSecsSinceEpoch(1797323400, Qt::UTC)); // 09:30 Berlin
    // Blank input gives an empty line, which appended() below treats as nothing to add.
    EXPECT_EQ(QuickCapture::line(u"   "_qs, QuickCapture::defaultFormat, at0930), "");
    EXPECT_EQ(QuickCapture::line(u" buy milk \n"_qs, QuickCapture::defaultFormat, at0930), "- 09:30 buy milk");
    // Tokens belong to the format. The captured text goes in as typed, even if it looks like a
    // token.
    EXPECT_EQ(QuickCapture::line(u"keep {{date}}"_qs, QuickCapture::defaultFormat, at0930), "- 09:30 keep {{date}}");
    const QString lines = "first\nsecond\n\nthird";
    // With the last argument true, later lines are indented to stand under the text of the list
    // item: two blanks for "- ", four for "  * ", none without a list mark. Empty lines stay empty
    // and get no trailing blanks. With false the lines are left as they are.
    EXPECT_EQ(QuickCapture::line(lines, QuickCapture::defaultFormat, at0930, true),
              "- 09:30 first\n  second\n\n  third");
    EXPECT_EQ(QuickCapture::line(lines, u"  * {{text}}"_qs, at0930, true), "  * first\n    second\n\n    third");
    EXPECT_EQ(QuickCapture::line(lines, u"{{text}}"_qs, at0930, true), lines);
    EXPECT_EQ(QuickCapture::line(lines, QuickCapture::defaultFormat, at0930, false), "- 09:30 " + lines);

    EXPECT_EQ(QuickCapture::appended("L", ""), "L\n");
    // Line ends at the end of the body shrink to one, so the new line follows directly. A body of
    // line ends alone still leaves one before the line, unlike an empty body.
    EXPECT_EQ(QuickCapture::appended("L", "text\n\n\n"), "text\nL\n");
    EXPECT_EQ(QuickCapture::appended("L", "\n\n"), "\nL\n");
    // A carriage return is removed together with its line feed, so none is left at the end of the
    // text.
    EXPECT_EQ(QuickCapture::appended("L", "crlf\r\n"), "crlf\nL\n");
    // With nothing to add, the body comes back untouched, including its extra line ends.
    EXPECT_EQ(QuickCapture::appended("", "text\n\n"), "text\n\n");
}
