// The editor at scale, end to end: real key events into the TolmTextView of a shown TolmEditor,
// then a forced repaint of its viewport, so each keystroke times the whole road (key event,
// editing rules, text change, styling, layout, paint). Documents are generated real-shaped
// Markdown (front matter, reference links and their definitions, footnotes, lines starting with
// "<", nested and loose lists, tables, fences, math) at 10 KB, 100 KB, 1 MB and 5 MB, plus the
// Markdown files of the installed Debian packages joined to about 1 MB.
//
// Figures are process CPU (CLOCK_PROCESS_CPUTIME_ID) unless named "wall"; all in milliseconds.
//   Typing/<doc>/<caret>   key_ms, key_p99_ms (whole keystroke), road_ms (before the paint),
//                          wall_ms, wall_p99_ms, idle_ms (posted work drained after the key)
//   TypingFlatness         5 MB / 100 KB median keystroke, per caret position and the worst
//   Keys1MB/<key>          Return, Backspace, Tab in a list item, paste of a paragraph, undo of
//                          a typed run
//   Open/<size>            construction to the first processed paint of the viewport (open_ms),
//                          and to the end of the styling and layout left for later (styled_ms,
//                          waited for at most 15 s); on 10 MB three keys typed at once after the
//                          first paint (key_at_once_ms)
//   RestyleOverParse/1MB   whole restyle plus layout over the uncached dialect parse
//   PageDown/1MB           CPU per page through the document
//   Memory/1MB             resident set after opening, once styled and laid out
//   Window/<size>/<aids>   the same keystroke into a whole document window (menu bar, status
//                          bar, formatting bar, content view, find bar) on a file of the Debian
//                          package documents joined to 3 KB, 100 KB, 1 MB and 10 MB: the key event, the
//                          posted work it leaves and the paint of what it changed; with writing
//                          aids on, focus dimming and typewriter scrolling on, or the find bar
//                          open on a common word
//   WindowFlatness         1 MB / 3 KB and 10 MB / 3 KB window keystroke, and each aid over plain
//   WindowIdle/1MB         CPU per second of an open 1 MB window left alone, once its caret rests
//                          (and while it still blinks)
//   WindowOpen/1MB         construction of the window to its first painted page
//   WindowMemory/10MB      resident set with a 10 MB file opened in a window and laid out (rss_mb;
//                          window_mb: what the window added to the process)
//   Roads/<road>/<size>    at 1 MB and 10 MB, each as a ratio ("ratio") to a figure of the same
//                          text in the same run: FoldedSection (keys with the last section
//                          folded / plain keys), Fence (an open with spell checking beside a
//                          fence of that size until the checker rests / a fresh open),
//                          ListLine (keys in a 500 KB ordered-list line / plain keys),
//                          KeyAfterFence (keys in the paragraph after a fence of that size /
//                          plain keys),
//                          SelectAllBoldUndo, Paste2MB, ModeSwitch (Source and back), Replace
//                          and ReplaceAll of a common word from the find bar (each to the end
//                          of its work / a fresh open; Paste2MB also / a fresh open of the
//                          text it leaves, "ratio_after"), ReadLongLine (Read mode in a
//                          window over a 267 KB line / the window's open), ReadAfterPastes
//                          (Read mode after four 267 KB lines pasted in Write / a window opened
//                          on the text after them), SpellSlices (the longest turn of the
//                          main thread while the spell checker goes through a text after four
//                          267 KB lines pasted into one line / the same over those words as
//                          short paragraphs). Target: ratio <= 2.
//   Commands/<command>/1MB in a document window at 1 MB: the first key after opening, Write
//                          from Source, a text size step and Read, from the command to its first
//                          painted screen (shown_ms, main-thread CPU), against an ordinary key
//                          (key_ms) plus the same command on a text of one screen (screen_ms):
//                          "ratio", target <= 3; settled_ms: to the end of the work it leaves
//   Commands/Open/10MB     a 10 MB file's window to its first painted screen against a 3 KB
//                          file's (wall): difference_ms, target <= 500
// Window targets: 1 MB / 3 KB <= 1.3, 10 MB / 3 KB <= 2, key_ms <= 6 and key_p99_ms <= 12 at
// 1 MB, each aid <= 1.5 x plain, idle_ms_per_s <= 2, open_ms <= 500, window_mb <= 145 (the program alone holds
// about 55 MB: 200 in all).
// Targets: key_ms <= 8, key_p99_ms <= 16, road_ms <= 2 on 1 MB; flatness ratio <= 1.5; each
// Keys1MB <= 10; Open/1MB <= 500, Open/10MB <= 3000; RestyleOverParse ratio <= 3;
// PageDown page_ms <= 8; Memory rss_mb <= 150.
//
// Cases repeat until their key count or a time budget is reached, whichever comes first, with
// at least three keys unless those would take minutes, so a slow editor still finishes in a few
// minutes. The 5 MB and 10 MB cases
// run last and only when the 1 MB keystroke (<= 1 s) and open (<= 600 ms) say they will end in
// reasonable time; EDITOR_SCALE_ALL=1 runs them regardless.

#include "BenchSupport.h"

#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "VarneEditorKit/TextView/EditorCaretRest.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/Spelling/EditorSpellChecker.h"
#include "VarneEditorKit/TextView/EditorFolding.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"

#include "Platform/UserDefaults.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// MARK: - Clocks and figures

struct Stamp {
    double cpu = 0;  // seconds of process CPU
    double wall = 0; // seconds
    double main = 0; // seconds of CPU of the calling (main) thread
};

Stamp now()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    timespec thread{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return {double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9, wall,
            double(thread.tv_sec) + double(thread.tv_nsec) * 1e-9};
}

Stamp operator-(Stamp a, Stamp b) { return {a.cpu - b.cpu, a.wall - b.wall, a.main - b.main}; }

// The nearest-rank percentile of `values` in milliseconds (values in seconds).
double percentileMs(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p / 100 * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1] * 1e3;
}

double medianMs(const std::vector<double> &values)
{
    return percentileMs(values, 50);
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// MARK: - Documents

struct Document {
    QString name;
    qsizetype bytes = 0; // 0: the Debian package documents
};

const QString &documentText(const Document &document)
{
    static std::map<QString, QString> texts;
    auto found = texts.find(document.name);
    if (found == texts.end()) {
        const QString text = document.bytes ? BenchSupport::realShapedMarkdown(document.bytes)
                                             : BenchSupport::debianMarkdown(1 << 20);
        found = texts.emplace(document.name, text).first;
    }
    return found->second;
}

const Document kb10{QStringLiteral("10KB"), 10 << 10};
const Document kb100{QStringLiteral("100KB"), 100 << 10};
const Document mb1{QStringLiteral("1MB"), 1 << 20};
const Document mb5{QStringLiteral("5MB"), 5 << 20};
const Document mb10{QStringLiteral("10MB"), 10 << 20};
const Document debian{QStringLiteral("debian"), 0};

// MARK: - The editor on screen

// Notes when the watched viewport has painted.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Editor {
    TolmDocumentObject document;
    std::unique_ptr<TolmEditor> editor;

    TolmEditorInputs inputs;

    // Builds, shows and waits for the first paint of the viewport (the painting event handled).
    explicit Editor(const QString &text, const TolmEditorServices &services = {})
        : document(TolmDocument{text}, QString(), QString(), nullptr)
    {
        inputs.face = TolmFace::sans;
        inputs.fontSize = 15;
        editor = std::make_unique<TolmEditor>(&document, inputs, nullptr, services);
        PaintWatch watch;
        view().viewport()->installEventFilter(&watch);
        editor->resize(1000, 800);
        editor->show();
        editor->activateWindow();
        view().setFocus();
        const Stamp start = now();
        while (!watch.painted && now().wall - start.wall < 120)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        view().viewport()->removeEventFilter(&watch);
    }
    ~Editor()
    {
        editor.reset();
        QCoreApplication::processEvents();
    }

    TolmTextView &view() { return *editor->textView(); }
    TolmEditorCoordinator &coordinator() { return *editor->coordinator(); }
};

// Runs the event loop until the work left after the first paint is done: styling in slices
// after a parse off the main thread, layout in idle slices. Done is when the layout has had no
// estimated height for `quiet` seconds, longer than that parse takes; answers when that began,
// or the time at `limit` seconds.
Stamp settleView(TolmTextView &view, double quiet, double limit = 60);

Stamp settle(Editor &editor, double quiet, double limit = 60)
{
    return settleView(editor.view(), quiet, limit);
}

double quietFor(qsizetype length)
{
    return 0.3 + 0.4 * double(length) / double(1 << 20);
}

// One editor at a time is kept for the cases that share a document.
struct OpenEditor {
    QString name;
    std::unique_ptr<Editor> editor;
};

OpenEditor &openEditor()
{
    static OpenEditor open;
    return open;
}

void dropEditors()
{
    openEditor().editor.reset();
    openEditor().name.clear();
    malloc_trim(0);
}

Editor &editorFor(const Document &document)
{
    OpenEditor &open = openEditor();
    static const bool dropsAtExit = [] {
        qAddPostRoutine(dropEditors); // before the application object goes
        return true;
    }();
    Q_UNUSED(dropsAtExit);
    if (!open.editor || open.name != document.name) {
        dropEditors();
        open.editor = std::make_unique<Editor>(documentText(document));
        open.name = document.name;
        settle(*open.editor, quietFor(documentText(document).size()));
    }
    return *open.editor;
}

// MARK: - Keystrokes

struct KeyCost {
    Stamp road;  // key event to the end of the posted work it left
    Stamp whole; // with the forced repaint
    Stamp idle;  // the event loop's turn after it, untimed as a keystroke
    bool changedText = false;
};

// `press` sends the key (or keys); the paint is forced after it.
KeyCost keystroke(Editor &editor, const std::function<void()> &press)
{
    const qsizetype length = editor.view().text().size();
    const Stamp start = now();
    press();
    QCoreApplication::sendPostedEvents();
    const Stamp pressed = now();
    editor.view().viewport()->repaint();
    const Stamp painted = now();
    QCoreApplication::processEvents();
    const Stamp settled = now();
    return {pressed - start, painted - start, settled - painted, editor.view().text().size() != length};
}

void key(Editor &editor, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&editor.view(), k, modifiers);
}

void typeCharacter(Editor &editor, char c)
{
    QTest::keyClick(&editor.view(), c);
}

struct Samples {
    std::vector<double> cpu, wall, road, idle;
    double spent = 0;
    int changedText = 0; // keys that changed the text's length: a check that each key did its edit

    void add(const KeyCost &cost)
    {
        cpu.push_back(cost.whole.cpu);
        wall.push_back(cost.whole.wall);
        road.push_back(cost.road.cpu);
        idle.push_back(cost.idle.cpu);
        spent += cost.whole.wall + cost.idle.wall;
        changedText += cost.changedText ? 1 : 0;
    }
    // Keys keep coming until `most`, or until `budget` with at least three of them, or when
    // the keys so far took twice the budget (a keystroke of seconds is measured once or twice).
    bool done(std::size_t most, double budget) const
    {
        return cpu.size() >= most || (cpu.size() >= 3 && spent >= budget) || spent >= 2 * budget;
    }
    void report(benchmark::State &state) const
    {
        state.counters["key_ms"] = medianMs(cpu);
        state.counters["key_p99_ms"] = percentileMs(cpu, 99);
        state.counters["road_ms"] = medianMs(road);
        state.counters["wall_ms"] = medianMs(wall);
        state.counters["wall_p99_ms"] = percentileMs(wall, 99);
        state.counters["idle_ms"] = medianMs(idle);
        state.counters["keys"] = double(cpu.size());
        state.counters["edits"] = changedText;
    }
};

std::size_t keysFor(const Document &document)
{
    return document.bytes && document.bytes <= kb100.bytes ? 200 : 100;
}

constexpr double caseBudget = 4; // seconds of wall time per case

// MARK: - Places in a text

bool isProseStart(QStringView line)
{
    return line.size() > 40 && line[0].isUpper() && line[0].isLetter();
}

// The start of a prose line after a blank line, searching forward from `from` (backward when
// `backward`); -1 when there is none.
qsizetype paragraphAt(const QString &text, qsizetype from, bool backward)
{
    qsizetype at = from;
    while (true) {
        at = backward ? text.lastIndexOf(u"\n\n", at - 1) : text.indexOf(u"\n\n", at);
        if (at < 0)
            return -1;
        const qsizetype start = at + 2;
        const qsizetype end = text.indexOf(u'\n', start);
        if (isProseStart(QStringView(text).sliced(start, (end < 0 ? text.size() : end) - start)))
            return start;
        if (!backward)
            at = start;
    }
}

// Just after a space some way into the paragraph, so typing forms words of its own.
qsizetype wordStartIn(const QString &text, qsizetype paragraph)
{
    const qsizetype space = text.indexOf(u' ', paragraph + 20);
    return space >= 0 ? space + 1 : paragraph;
}

enum class Caret { start, middle, end };

qsizetype caretPlace(const QString &text, Caret caret)
{
    qsizetype paragraph = -1;
    switch (caret) {
    case Caret::start: paragraph = paragraphAt(text, 0, false); break;
    case Caret::middle: paragraph = paragraphAt(text, text.size() / 2, false); break;
    case Caret::end: paragraph = paragraphAt(text, text.size(), true); break;
    }
    if (paragraph < 0)
        paragraph = caret == Caret::start ? 0 : caret == Caret::middle ? text.size() / 2 : text.size();
    return wordStartIn(text, paragraph);
}

// Line starts of list items after `from`: "- ", "* " or "1. " at the line's start.
std::vector<qsizetype> listItemsAfter(const QString &text, qsizetype from, std::size_t count, bool secondOnly)
{
    std::vector<qsizetype> items;
    qsizetype at = text.indexOf(u'\n', from);
    while (at >= 0 && items.size() < count) {
        const qsizetype start = at + 1;
        const QStringView line = QStringView(text).sliced(start).first(std::min<qsizetype>(6, text.size() - start));
        const bool bullet = line.startsWith(u"- ") && !line.startsWith(u"- [");
        const bool ordered = line.size() > 2 && line[0].isDigit() && line[1] == u'.' && line[2] == u' ';
        const bool follows = start >= 2 && text[start - 2] != u'\n'; // not the list's first item
        if ((bullet || ordered) && (!secondOnly || follows))
            items.push_back(start);
        at = text.indexOf(u'\n', start);
    }
    return items;
}

// MARK: - Results shared between cases

std::map<QString, double> &typingMedians()
{
    static std::map<QString, double> medians;
    return medians;
}

// The 5 MB and 10 MB cases run only when the 1 MB figures say they end in reasonable time (or
// always with EDITOR_SCALE_ALL=1): on an editor whose keystroke grows with the text a single
// 10 MB keystroke takes minutes.
struct Gate {
    std::optional<double> typing1MB; // median keystroke, ms
    std::optional<double> open1MB;   // ms
    static constexpr double typingLimit = 1000;
    static constexpr double openLimit = 600;
};

Gate &gate()
{
    static Gate g;
    return g;
}

bool runsEverything()
{
    return qEnvironmentVariableIntValue("EDITOR_SCALE_ALL") != 0;
}

// False, with the case skipped and the reason given, when a measured 1 MB figure is over its limit.
bool passesGate(benchmark::State &state, bool typing, bool opening)
{
    if (runsEverything())
        return true;
    const Gate &g = gate();
    std::string reason;
    if (typing && g.typing1MB && *g.typing1MB > Gate::typingLimit)
        reason = "1 MB keystroke median " + std::to_string(int(*g.typing1MB)) + " ms";
    else if (opening && g.open1MB && *g.open1MB > Gate::openLimit)
        reason = "1 MB open " + std::to_string(int(*g.open1MB)) + " ms";
    if (reason.empty())
        return true;
    state.SkipWithError(("skipped, " + reason + " is over the limit for the larger text (EDITOR_SCALE_ALL=1 runs it)")
                            .c_str());
    return false;
}

QString caretName(Caret caret)
{
    return caret == Caret::start ? QStringLiteral("start") : caret == Caret::middle ? QStringLiteral("middle")
                                                                                     : QStringLiteral("end");
}

// MARK: - Cases

void typing(benchmark::State &state, Document document, Caret caret)
{
    if (documentText(document).isEmpty()) {
        state.SkipWithError("no Markdown files under /usr/share/doc");
        return;
    }
    if (document.bytes > mb1.bytes && !passesGate(state, true, true))
        return;
    Editor &editor = editorFor(document);
    static const char typed[] = "lorem ipsum dolor sit amet ";
    Samples samples;
    for (auto _ : state) {
        editor.view().setSelectedRange({caretPlace(editor.view().text(), caret), 0});
        QCoreApplication::processEvents();
        for (std::size_t i = 0; !samples.done(keysFor(document), caseBudget); ++i) {
            const char c = typed[i % (sizeof typed - 1)];
            samples.add(keystroke(editor, [&] { typeCharacter(editor, c); }));
        }
    }
    samples.report(state);
    state.counters["bytes"] = double(documentText(document).toUtf8().size());
    typingMedians()[document.name + u'/' + caretName(caret)] = medianMs(samples.cpu);
    if (document.name == mb1.name)
        gate().typing1MB = std::max(gate().typing1MB.value_or(0), medianMs(samples.cpu));
}

void typingFlatness(benchmark::State &state)
{
    for (auto _ : state) {
    }
    std::optional<double> worst;
    for (Caret caret : {Caret::start, Caret::middle, Caret::end}) {
        const auto small = typingMedians().find(kb100.name + u'/' + caretName(caret));
        const auto large = typingMedians().find(mb5.name + u'/' + caretName(caret));
        if (small == typingMedians().end() || large == typingMedians().end() || small->second <= 0)
            continue;
        const double ratio = large->second / small->second;
        state.counters["ratio_" + caretName(caret).toStdString()] = ratio;
        worst = std::max(worst.value_or(0), ratio);
    }
    if (!worst)
        return state.SkipWithError("needs the 100KB and 5MB typing figures of this run");
    state.counters["ratio"] = *worst;
}

const QString pastedParagraph = QStringLiteral(
    "Pasted text with *emphasis*, a [link](https://example.com/pasted), a `code span` and a reference "
    "to [the manual][ref-1], long enough to wrap over more than one line in the editor's column.\n\n");

enum class EditKey { returnKey, backspace, tab, paste, undoTypedRun };

void keysOnLargeText(benchmark::State &state, EditKey which)
{
    Editor &editor = editorFor(mb1);
    TolmTextView &view = editor.view();
    QGuiApplication::clipboard()->setText(pastedParagraph);
    Samples samples;
    std::size_t round = 0;
    for (auto _ : state) {
        while (!samples.done(30, caseBudget)) {
            const QString &text = view.text();
            const qsizetype spread = text.size() / 4 + qsizetype(round) * 9973;
            ++round;
            switch (which) {
            case EditKey::returnKey: {
                // At the end of a list item: the list rule continues the list.
                const std::vector<qsizetype> items = listItemsAfter(text, spread, 1, false);
                if (items.empty())
                    return state.SkipWithError("no list item");
                view.setSelectedRange({text.indexOf(u'\n', items[0]), 0});
                QCoreApplication::processEvents();
                samples.add(keystroke(editor, [&] { key(editor, Qt::Key_Return); }));
                break;
            }
            case EditKey::backspace:
                view.setSelectedRange({caretPlace(text, Caret::middle) + 3, 0});
                QCoreApplication::processEvents();
                samples.add(keystroke(editor, [&] { key(editor, Qt::Key_Backspace); }));
                break;
            case EditKey::tab: {
                // In a list's second item: the list rule nests it.
                const std::vector<qsizetype> items = listItemsAfter(text, spread, 1, true);
                if (items.empty())
                    return state.SkipWithError("no list item");
                view.setSelectedRange({text.indexOf(u' ', items[0]) + 1, 0});
                QCoreApplication::processEvents();
                samples.add(keystroke(editor, [&] { key(editor, Qt::Key_Tab); }));
                break;
            }
            case EditKey::paste: {
                const qsizetype paragraph = paragraphAt(text, spread, false);
                view.setSelectedRange({paragraph < 0 ? 0 : paragraph, 0});
                QCoreApplication::processEvents();
                samples.add(keystroke(editor, [&] { key(editor, Qt::Key_V, Qt::ControlModifier); }));
                break;
            }
            case EditKey::undoTypedRun: {
                // A run typed in a paragraph (untimed), undone in one step: a word, or two
                // letters while a keystroke is slow.
                view.setSelectedRange({caretPlace(text, Caret::middle), 0});
                QCoreApplication::processEvents();
                for (char c : std::string("abcdefgh")) {
                    const KeyCost typed = keystroke(editor, [&] { typeCharacter(editor, c); });
                    if (c >= 'b' && typed.whole.wall > 0.1)
                        break;
                }
                samples.add(keystroke(editor, [&] { key(editor, Qt::Key_Z, Qt::ControlModifier); }));
                break;
            }
            }
        }
    }
    samples.report(state);
}

void open(benchmark::State &state, Document document)
{
    if (document.bytes > mb1.bytes && !passesGate(state, true, true))
        return;
    dropEditors();
    const QString &text = documentText(document);
    std::vector<double> cpu, wall, styledCpu, styledWall;
    Samples typedAtOnce;
    constexpr double styleLimit = 15; // seconds to wait for the styling left after the first paint
    double styledThrough = 1;
    double atTop = 1;
    double caretAtStart = 1;
    for (auto _ : state) {
        malloc_trim(0);
        const Stamp start = now();
        auto editor = std::make_unique<Editor>(text);
        const Stamp shown = now();
        cpu.push_back((shown - start).cpu);
        wall.push_back((shown - start).wall);
        atTop = std::min(atTop, editor->view().verticalScrollBar()->value() == 0 ? 1.0 : 0.0);
        caretAtStart = std::min(caretAtStart, editor->view().selectedRange().location == 0 ? 1.0 : 0.0);
        // A long text is typed into at once, while the rest of its styling is under way.
        if (document.bytes > mb1.bytes) {
            editor->view().setSelectedRange({caretPlace(text, Caret::middle), 0});
            for (char c : std::string("abc")) {
                if (typedAtOnce.done(3, caseBudget))
                    break;
                typedAtOnce.add(keystroke(*editor, [&] { typeCharacter(*editor, c); }));
            }
        }
        const Stamp styled = settle(*editor, quietFor(text.size()), styleLimit);
        styledCpu.push_back((styled - start).cpu);
        styledWall.push_back((styled - start).wall);
        styledThrough = std::min(styledThrough, (styled - start).wall < styleLimit ? 1.0 : 0.0);
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    if (document.name == mb1.name)
        gate().open1MB = medianMs(cpu);
    state.counters["open_ms"] = medianMs(cpu);
    state.counters["wall_ms"] = medianMs(wall);
    state.counters["styled_ms"] = medianMs(styledCpu);
    state.counters["styled_wall_ms"] = medianMs(styledWall);
    state.counters["styled_within_limit"] = styledThrough;
    if (!typedAtOnce.cpu.empty()) {
        state.counters["key_at_once_ms"] = medianMs(typedAtOnce.cpu);
        state.counters["key_at_once_max_ms"] = percentileMs(typedAtOnce.cpu, 100);
    }
    state.counters["at_top"] = atTop;
    state.counters["caret_at_start"] = caretAtStart;
}

void restyleOverParse(benchmark::State &state)
{
    Editor &editor = editorFor(mb1);
    const QString text = editor.view().text();
    double bestRestyle = 1e9;
    double bestWithLayout = 1e9;
    double bestParse = 1e9;
    for (auto _ : state) {
        VarneMarkdown::clearCacheForTesting();
        Stamp start = now();
        MarkdownNode tree = VarneMarkdown::parse(text);
        bestParse = std::min(bestParse, (now() - start).cpu);
        benchmark::DoNotOptimize(tree);

        VarneMarkdown::clearCacheForTesting();
        editor.coordinator().forgetStyling();
        start = now();
        editor.coordinator().highlight();
        const Stamp styled = now();
        editor.view().layoutManager()->ensureLayout();
        const Stamp laidOut = now();
        bestRestyle = std::min(bestRestyle, (styled - start).cpu);
        bestWithLayout = std::min(bestWithLayout, (laidOut - start).cpu);
    }
    state.counters["parse_ms"] = bestParse * 1e3;
    state.counters["restyle_ms"] = bestRestyle * 1e3;
    state.counters["restyle_layout_ms"] = bestWithLayout * 1e3;
    state.counters["ratio"] = bestWithLayout / bestParse;
}

void pageDown(benchmark::State &state)
{
    Editor &editor = editorFor(mb1);
    TolmTextView &view = editor.view();
    std::vector<double> cpu;
    bool reachedEnd = false;
    for (auto _ : state) {
        view.setSelectedRange({0, 0});
        view.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        const Stamp start = now();
        while (now().wall - start.wall < 15) {
            const qsizetype before = view.selectedRange().location;
            const KeyCost cost = keystroke(editor, [&] { key(editor, Qt::Key_PageDown); });
            cpu.push_back(cost.whole.cpu);
            const qsizetype after = view.selectedRange().location;
            if (after == before || after >= view.text().size()) {
                reachedEnd = true;
                break;
            }
        }
    }
    state.counters["page_ms"] = medianMs(cpu);
    state.counters["page_p99_ms"] = percentileMs(cpu, 99);
    state.counters["pages"] = double(cpu.size());
    state.counters["reached_end"] = reachedEnd ? 1 : 0;
}

void memory(benchmark::State &state)
{
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        malloc_trim(0);
        before = residentMegabytes();
        Editor editor(documentText(mb1));
        settle(editor, quietFor(mb1.bytes));
        after = residentMegabytes();
    }
    state.counters["rss_mb"] = after;
    state.counters["rss_before_mb"] = before;
}

// MARK: - The whole document window

// The Debian package documents joined to `bytes`, repeated when they hold less.
const QString &windowText(qsizetype bytes)
{
    static std::map<qsizetype, QString> texts;
    auto found = texts.find(bytes);
    if (found == texts.end()) {
        QString text = BenchSupport::debianMarkdown(std::min<qsizetype>(bytes, 4 << 20));
        const QString once = text;
        while (!once.isEmpty() && text.size() < bytes)
            text += QStringLiteral("\n\n") + once;
        found = texts.emplace(bytes, text).first;
    }
    return found->second;
}

enum class Aids { plain, writingAids, focus, find };

QString aidsName(Aids aids)
{
    switch (aids) {
    case Aids::plain: return QStringLiteral("plain");
    case Aids::writingAids: return QStringLiteral("writingAids");
    case Aids::focus: return QStringLiteral("focusTypewriter");
    case Aids::find: return QStringLiteral("findOpen");
    }
    return {};
}

const QStringList aidKeys = {QStringLiteral("tolm.writingAids"), QStringLiteral("tolm.focusMode"),
                             QStringLiteral("tolm.typewriterMode")};

void applyAids(Aids aids)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(aidKeys[0], aids == Aids::writingAids);
    defaults.setValue(aidKeys[1], aids == Aids::focus);
    defaults.setValue(aidKeys[2], aids == Aids::focus);
}

struct Window {
    enum class Source { given, file };
    // A document window's services; EDITOR_SCALE_NO_SPELLING=1 leaves spell checking out, to
    // compare a run with it against one without.
    static TolmEditorServices services()
    {
        TolmEditorServices services = TolmEditorServices::documentWindow();
        services.spelling = qEnvironmentVariableIntValue("EDITOR_SCALE_NO_SPELLING") == 0;
        return services;
    }
    QTemporaryDir folder;
    TolmDocumentController controller;
    QPointer<TolmDocumentWindow> window;
    Stamp opening; // when the window began to open, its file written

    // `file`: the text is written to a file that the window opens, as a writer opens one.
    explicit Window(const QString &text, Source source = Source::given)
    {
        controller.setWindowFactory([this](TolmDocumentObject *document) -> QWidget * {
            return new TolmDocumentWindow(document, controller, services());
        });
        controller.prompts().closeUnsaved = [](TolmDocumentObject &, QWidget *) {
            return TolmDocumentController::CloseAnswer::dontSave;
        };
        TolmDocumentObject *document = nullptr;
        opening = now();
        if (source == Source::file) {
            const QString path = folder.filePath(QStringLiteral("Document.md"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(text.toUtf8());
            file.close();
            opening = now();
            document = controller.openDocument(path, false).value_or(nullptr);
        }
        if (!document) {
            document = controller.newDocument(false);
            document->setText(text);
        }
        PaintWatch watch;
        window = new TolmDocumentWindow(document, controller, services());
        view().viewport()->installEventFilter(&watch);
        window->resize(1100, 850);
        window->show();
        QApplication::setActiveWindow(window);
        view().setFocus();
        const Stamp start = now();
        while (!watch.painted && now().wall - start.wall < 120)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        view().viewport()->removeEventFilter(&watch);
    }
    ~Window()
    {
        delete window.data();
        controller.closeAll();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TolmTextView &view() { return *window->contentView()->editor()->textView(); }
};

Stamp settleView(TolmTextView &view, double quiet, double limit)
{
    const EditorLayoutManager *layout = view.layoutManager();
    QTimer heartbeat;
    heartbeat.start(20);
    const Stamp start = now();
    std::optional<Stamp> laidOut;
    while (now().wall - start.wall < limit) {
        if (!layout->isFullyLaidOut())
            laidOut.reset();
        else if (!laidOut)
            laidOut = now();
        else if (now().wall - laidOut->wall >= quiet)
            return *laidOut;
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return now();
}

// A key into the window's text view, then the turn of the event loop that runs what it posted
// and paints what it changed; the text view's viewport is painted if that turn did not.
KeyCost windowKeystroke(Window &w, char c)
{
    TolmTextView &view = w.view();
    const qsizetype length = view.text().size();
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    const Stamp start = now();
    QTest::keyClick(&view, c);
    QCoreApplication::sendPostedEvents();
    const Stamp pressed = now();
    QCoreApplication::processEvents();
    if (!watch.painted)
        view.viewport()->repaint();
    const Stamp painted = now();
    view.viewport()->removeEventFilter(&watch);
    QCoreApplication::processEvents();
    const Stamp settled = now();
    return {pressed - start, painted - start, settled - painted, view.text().size() != length};
}

// With EDITOR_SCALE_PERF_CONTROL naming perf's control FIFO (perf record -D -1 --control
// fifo:<path>), perf records the typed keys of the window cases only.
void perfControl(const char *command)
{
    static const QByteArray path = qgetenv("EDITOR_SCALE_PERF_CONTROL");
    if (path.isEmpty())
        return;
    QFile fifo(QString::fromLocal8Bit(path));
    if (fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fifo.write(QByteArray(command) + '\n');
}

std::map<QString, double> &windowMedians()
{
    static std::map<QString, double> medians;
    return medians;
}

void windowTyping(benchmark::State &state, qsizetype bytes, QString name, Aids aids)
{
    const QString &text = windowText(bytes);
    if (text.isEmpty())
        return state.SkipWithError("no Markdown files under /usr/share/doc");
    dropEditors();
    applyAids(aids);
    Samples samples;
    for (auto _ : state) {
        Window w(text, Window::Source::file);
        settleView(w.view(), quietFor(text.size()));
        if (aids == Aids::find) {
            FindReplaceSession *find = w.window->contentView()->findSession();
            find->show();
            find->setQuery(QStringLiteral("the"));
            settleView(w.view(), 0.5);
        }
        w.view().setSelectedRange({caretPlace(w.view().text(), Caret::middle), 0});
        QCoreApplication::processEvents();
        static const char typed[] = "lorem ipsum dolor sit amet ";
        perfControl("enable");
        for (std::size_t i = 0; !samples.done(bytes > (1 << 20) ? 60 : 150, caseBudget); ++i)
            samples.add(windowKeystroke(w, typed[i % (sizeof typed - 1)]));
        perfControl("disable");
    }
    applyAids(Aids::plain);
    samples.report(state);
    state.counters["bytes"] = double(text.toUtf8().size());
    windowMedians()[name + u'/' + aidsName(aids)] = medianMs(samples.cpu);
}

void windowFlatness(benchmark::State &state)
{
    for (auto _ : state) {
    }
    auto figure = [](const QString &key) -> std::optional<double> {
        const auto found = windowMedians().find(key);
        return found == windowMedians().end() || found->second <= 0 ? std::nullopt : std::optional(found->second);
    };
    const auto small = figure(QStringLiteral("3KB/plain"));
    const auto mb = figure(QStringLiteral("1MB/plain"));
    if (small && mb)
        state.counters["ratio_1MB_3KB"] = *mb / *small;
    if (const auto large = figure(QStringLiteral("10MB/plain")); small && large)
        state.counters["ratio_10MB_3KB"] = *large / *small;
    for (Aids aids : {Aids::writingAids, Aids::focus, Aids::find}) {
        if (const auto with = figure(QStringLiteral("1MB/") + aidsName(aids)); with && mb)
            state.counters["ratio_" + aidsName(aids).toStdString() + "_plain"] = *with / *mb;
    }
}

void windowIdle(benchmark::State &state)
{
    dropEditors();
    const QString &text = windowText(1 << 20);
    // CPU per second over `ms` of the event loop left alone.
    auto idle = [](int ms) {
        QTimer end;
        end.setSingleShot(true);
        bool over = false;
        QObject::connect(&end, &QTimer::timeout, [&] { over = true; });
        const Stamp start = now();
        end.start(ms);
        while (!over)
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        const Stamp spent = now() - start;
        return spent.cpu * 1e3 / spent.wall;
    };
    double blinking = 0;
    double resting = 0;
    for (auto _ : state) {
        EditorCaretRest::install(6000);
        Window w(text);
        settleView(w.view(), quietFor(text.size()));
        EditorCaretRest::install(6000); // the rest counts from here
        blinking = idle(3000);
        while (!EditorCaretRest::isResting())
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        resting = idle(3000);
        EditorCaretRest::uninstall();
    }
    state.counters["idle_ms_per_s"] = resting;
    state.counters["blinking_ms_per_s"] = blinking;
}

void windowOpen(benchmark::State &state)
{
    dropEditors();
    const QString &text = windowText(1 << 20);
    std::vector<double> cpu;
    for (auto _ : state) {
        malloc_trim(0);
        const Stamp start = now();
        auto w = std::make_unique<Window>(text);
        cpu.push_back((now() - start).cpu);
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = medianMs(cpu);
}

void windowMemory(benchmark::State &state)
{
    dropEditors();
    const QString &text = windowText(10 << 20);
    double after = 0;
    double before = 0;
    for (auto _ : state) {
        malloc_trim(0);
        before = residentMegabytes();
        Window w(text, Window::Source::file);
        settleView(w.view(), quietFor(text.size()));
        malloc_trim(0);
        after = residentMegabytes();
    }
    state.counters["rss_mb"] = after;
    state.counters["rss_before_mb"] = before;
    state.counters["window_mb"] = after - before; // what the open window holds
}


// MARK: - Roads that once cost the whole text

// Runs the event loop until the process has been quiet (under 3 ms of CPU in each of three
// tenths of a second) or `limit` seconds passed; answers when the quiet began.
Stamp settleCpu(double limit)
{
    QTimer heartbeat;
    heartbeat.start(20);
    const Stamp start = now();
    Stamp windowStart = start;
    std::optional<Stamp> quietFrom;
    int quietWindows = 0;
    while (now().wall - start.wall < limit) {
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        const Stamp at = now();
        if (at.wall - windowStart.wall < 0.1)
            continue;
        if (at.cpu - windowStart.cpu < 0.003) {
            if (!quietFrom)
                quietFrom = windowStart;
            if (++quietWindows >= 3)
                return *quietFrom;
        } else {
            quietFrom.reset();
            quietWindows = 0;
        }
        windowStart = at;
    }
    return now();
}

// The figures a road is compared with, measured in the same run on the same text: the median
// CPU of a letter typed into a paragraph, and the CPU of a fresh open through its styling and
// layout.
struct Baseline {
    double keyMs = 0;
    double openMs = 0;
};

Baseline baselineFor(const QString &text, bool key = true)
{
    dropEditors();
    Baseline base;
    malloc_trim(0);
    const Stamp start = now();
    {
        Editor editor(text);
        const Stamp settled = settleCpu(60);
        base.openMs = (settled - start).cpu * 1e3;
        if (key) {
            editor.view().setSelectedRange({caretPlace(text, Caret::middle), 0});
            QCoreApplication::processEvents();
            Samples samples;
            for (std::size_t i = 0; !samples.done(15, 2); ++i)
                samples.add(keystroke(editor, [&] { typeCharacter(editor, "lorem "[i % 6]); }));
            base.keyMs = medianMs(samples.cpu);
        }
    }
    QCoreApplication::processEvents();
    return base;
}

// Keys typed into `editor` at `at`: their median CPU.
double keysAt(Editor &editor, qsizetype at, std::size_t count = 10)
{
    editor.view().setSelectedRange({at, 0});
    QCoreApplication::processEvents();
    Samples samples;
    for (std::size_t i = 0; !samples.done(count, caseBudget); ++i)
        samples.add(keystroke(editor, [&] { typeCharacter(editor, "cde "[i % 4]); }));
    return medianMs(samples.cpu);
}

const QString &roadText(qsizetype bytes)
{
    return documentText(bytes > mb1.bytes ? mb10 : mb1);
}

std::string sizeName(qsizetype bytes)
{
    return bytes > mb1.bytes ? "10MB" : "1MB";
}

// The 10 MB roads run only when their 1 MB road ended within a minute (or EDITOR_SCALE_ALL=1).
std::map<std::string, double> &roadWalls()
{
    static std::map<std::string, double> walls;
    return walls;
}

bool roadGate(benchmark::State &state, const std::string &road, qsizetype bytes)
{
    if (bytes <= mb1.bytes || runsEverything())
        return true;
    const auto found = roadWalls().find(road);
    if (found != roadWalls().end() && found->second <= 60)
        return true;
    state.SkipWithError(("skipped: the 1 MB " + road + " road took over a minute or did not run").c_str());
    return false;
}

// A folded section: the last section of the text folded, then letters typed at its start.
void roadFoldedSection(benchmark::State &state, qsizetype bytes)
{
    if (!roadGate(state, "FoldedSection", bytes))
        return;
    const QString &text = roadText(bytes);
    const Baseline base = baselineFor(text);
    double keyMs = 0;
    double foldMs = 0;
    const Stamp started = now();
    for (auto _ : state) {
        Editor editor(text);
        settleCpu(60);
        const qsizetype heading = text.lastIndexOf(u"\n## ") + 1;
        const Stamp before = now();
        editor.view().folding().toggleSection(heading);
        QCoreApplication::processEvents();
        editor.view().viewport()->repaint();
        foldMs = (now() - before).cpu * 1e3;
        if (!editor.view().folding().hasFolds())
            return state.SkipWithError("the last section did not fold");
        keyMs = keysAt(editor, caretPlace(editor.view().text(), Caret::start));
    }
    roadWalls()["FoldedSection"] = (now() - started).wall;
    state.counters["key_ms"] = keyMs;
    state.counters["fold_ms"] = foldMs;
    state.counters["plain_key_ms"] = base.keyMs;
    state.counters["ratio"] = keyMs / std::max(base.keyMs, 1e-3);
}

// A fence of `bytes` beside prose, with spell checking: from the open until the checker rests,
// against a fresh open of the same text without it; then keys in the prose after the fence.
void roadFence(benchmark::State &state, qsizetype bytes)
{
    if (!roadGate(state, "Fence", bytes))
        return;
    QString code;
    code.reserve(bytes + 64);
    for (int i = 0; code.size() < bytes; ++i)
        code += QStringLiteral("let value%1 = compute(item%1, \"wrold\"); // thsi line of code\n").arg(i);
    const QString text =
        QStringLiteral("# Title\n\nSome text here.\n\n```\n") + code + QStringLiteral("```\n\nAfter text.\n");
    const Baseline base = baselineFor(text, false);
    dropEditors();
    double checkedMs = 0;
    double keyMs = 0;
    bool rested = false;
    const Stamp started = now();
    for (auto _ : state) {
        const Stamp start = now();
        Editor editor(text, TolmEditorServices{.spelling = true});
        EditorSpellChecker *checker = editor.coordinator().spellChecker();
        const Stamp limit = now();
        while (checker && checker->isChecking() && now().wall - limit.wall < 300)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rested = checker && !checker->isChecking();
        const Stamp settled = settleCpu(60);
        checkedMs = (settled - start).cpu * 1e3;
        keyMs = keysAt(editor, editor.view().text().lastIndexOf(u"text."));
    }
    roadWalls()["Fence"] = (now() - started).wall;
    state.counters["open_checked_ms"] = checkedMs;
    state.counters["open_ms"] = base.openMs;
    state.counters["checker_rested"] = rested ? 1 : 0;
    state.counters["ratio"] = checkedMs / std::max(base.openMs, 1e-3);
    state.counters["key_ms"] = keyMs;
}

// Letters typed into the paragraph right after a fence of `bytes` that follows the text.
void roadKeyAfterFence(benchmark::State &state, qsizetype bytes)
{
    if (!roadGate(state, "KeyAfterFence", bytes))
        return;
    QString code;
    code.reserve(bytes + 64);
    for (int i = 0; code.size() < bytes; ++i)
        code += QStringLiteral("let value%1 = compute(item%1, \"word\"); // a line of code\n").arg(i);
    const QString text = roadText(bytes) + QStringLiteral("\n\n```\n") + code + QStringLiteral("```\n\nAfter text here.\n");
    const Baseline base = baselineFor(roadText(bytes));
    double keyMs = 0;
    const Stamp started = now();
    for (auto _ : state) {
        Editor editor(text);
        settleCpu(60);
        keyMs = keysAt(editor, editor.view().text().lastIndexOf(u"text here."));
    }
    roadWalls()["KeyAfterFence"] = (now() - started).wall;
    state.counters["key_ms"] = keyMs;
    state.counters["plain_key_ms"] = base.keyMs;
    state.counters["ratio"] = keyMs / std::max(base.keyMs, 1e-3);
}

// One ordered-list item of one 500 KB line after the text: letters typed in its middle.
void roadListLine(benchmark::State &state, qsizetype bytes)
{
    if (!roadGate(state, "ListLine", bytes))
        return;
    const QString line = BenchSupport::proseParagraph(500 << 10, 7);
    const QString text = roadText(bytes) + QStringLiteral("\n\n1. ") + line + QStringLiteral("\nshort line\n");
    const Baseline base = baselineFor(text);
    double keyMs = 0;
    const Stamp started = now();
    for (auto _ : state) {
        Editor editor(text);
        settleCpu(60);
        const qsizetype middle = text.size() - line.size() / 2;
        keyMs = keysAt(editor, editor.view().text().indexOf(u' ', middle) + 1, 6);
    }
    roadWalls()["ListLine"] = (now() - started).wall;
    state.counters["key_ms"] = keyMs;
    state.counters["plain_key_ms"] = base.keyMs;
    state.counters["ratio"] = keyMs / std::max(base.keyMs, 1e-3);
}

// Whole-text commands, each to the end of the work it leaves, against a fresh open.
enum class WholeCommand { selectAllBoldUndo, paste2MB, modeSwitch, replaceOne, replaceAll };

std::string commandName(WholeCommand which)
{
    switch (which) {
    case WholeCommand::selectAllBoldUndo: return "SelectAllBoldUndo";
    case WholeCommand::paste2MB: return "Paste2MB";
    case WholeCommand::modeSwitch: return "ModeSwitch";
    case WholeCommand::replaceOne: return "Replace";
    case WholeCommand::replaceAll: return "ReplaceAll";
    }
    return {};
}

void roadWholeCommand(benchmark::State &state, qsizetype bytes, WholeCommand which)
{
    const std::string name = commandName(which);
    if (!roadGate(state, name, bytes))
        return;
    const QString &text = roadText(bytes);
    const Baseline base = baselineFor(text, false);
    if (which == WholeCommand::paste2MB)
        QGuiApplication::clipboard()->setText(roadText(mb1.bytes) + roadText(mb1.bytes));
    double commandMs = 0;
    QString after; // a paste's result, whose fresh open is the fairer measure
    const Stamp started = now();
    for (auto _ : state) {
        Editor editor(text);
        settleCpu(60);
        const Stamp start = now();
        switch (which) {
        case WholeCommand::selectAllBoldUndo:
            // Bold is the menu's (the window's shortcut): asked of the text view as the menu asks.
            key(editor, Qt::Key_A, Qt::ControlModifier);
            editor.view().perform(TolmTextAction::applyInlineMark, InlineMark::bold);
            settleCpu(120);
            if (editor.view().text() == text)
                return state.SkipWithError("Bold did not change the text");
            key(editor, Qt::Key_Z, Qt::ControlModifier);
            break;
        case WholeCommand::paste2MB:
            editor.view().setSelectedRange({caretPlace(text, Caret::middle), 0});
            key(editor, Qt::Key_V, Qt::ControlModifier);
            break;
        case WholeCommand::modeSwitch:
            editor.inputs.mode = EditorViewMode::source;
            editor.editor->updateEditor(editor.inputs);
            settleCpu(120);
            editor.inputs.mode = EditorViewMode::write;
            editor.editor->updateEditor(editor.inputs);
            break;
        case WholeCommand::replaceOne:
        case WholeCommand::replaceAll: {
            // The find bar's Replace (the match after the middle) or Replace All of a common word.
            FindReplaceSession find;
            find.setTextView(&editor.view());
            editor.view().setSelectedRange({caretPlace(text, Caret::middle), 0});
            find.show(true);
            find.setQuery(QStringLiteral("the"));
            find.setReplacement(QStringLiteral("a"));
            if (find.matches().isEmpty())
                return state.SkipWithError("no match to replace");
            if (which == WholeCommand::replaceOne)
                find.replace();
            else
                find.replaceAll();
            if (editor.view().text() == text)
                return state.SkipWithError("Replace did not change the text");
            settleCpu(120);
            find.hide();
            break;
        }
        }
        const Stamp settled = settleCpu(120);
        commandMs = (settled - start).cpu * 1e3;
        if (which == WholeCommand::paste2MB)
            after = editor.view().text();
        if (which == WholeCommand::selectAllBoldUndo && editor.view().text() != text)
            return state.SkipWithError("undo did not give the text back");
    }
    roadWalls()[name] = (now() - started).wall;
    state.counters["command_ms"] = commandMs;
    state.counters["open_ms"] = base.openMs;
    state.counters["ratio"] = commandMs / std::max(base.openMs, 1e-3);
    if (!after.isEmpty()) {
        const Baseline result = baselineFor(after, false);
        state.counters["open_after_ms"] = result.openMs;
        state.counters["ratio_after"] = commandMs / std::max(result.openMs, 1e-3);
    }
}

// Read mode in a document window over one 267 KB line after the text: Ctrl+2's mode, to the end
// of the work it leaves, against the same window opened on that text.
void roadReadLongLine(benchmark::State &state, qsizetype bytes)
{
    if (!roadGate(state, "ReadLongLine", bytes))
        return;
    dropEditors();
    const QString text = roadText(bytes) + QStringLiteral("\n\n") + BenchSupport::proseParagraph(267 << 10, 9)
                         + QStringLiteral("\n");
    double readMs = 0;
    double openMs = 0;
    const Stamp started = now();
    for (auto _ : state) {
        const Stamp start = now();
        Window w(text);
        const Stamp opened = settleCpu(60);
        openMs = (opened - start).cpu * 1e3;
        w.view().setSelectedRange({text.size() - 100, 0});
        QCoreApplication::processEvents();
        const Stamp before = now();
        w.window->contentView()->storeMode(EditorViewMode::read);
        const Stamp read = settleCpu(120);
        readMs = (read - before).cpu * 1e3;
        w.window->contentView()->storeMode(EditorViewMode::write);
        settleCpu(60);
    }
    roadWalls()["ReadLongLine"] = (now() - started).wall;
    state.counters["read_ms"] = readMs;
    state.counters["open_ms"] = openMs;
    state.counters["ratio"] = readMs / std::max(openMs, 1e-3);
}

// Read mode after pastes: several long paragraphs (267 KB lines of words, some emphasised, in
// code, linked or holding a formula) pasted one by one in Write before the text, then Ctrl+2's
// mode, to the end of the work it leaves, against a window opened on the text after the pastes.
// shown_ms: from the mode switch to the first painted screen of the page.
void roadReadAfterPastes(benchmark::State &state, qsizetype bytes)
{
    if (!roadGate(state, "ReadAfterPastes", bytes))
        return;
    dropEditors();
    constexpr int pastes = 4;
    QStringList lines;
    for (int i = 0; i < pastes; ++i)
        lines.append(BenchSupport::dressedParagraph(267 << 10, 11 + i));
    // Each pasted at the start, so that the page opens on them.
    QString pasted = roadText(bytes);
    for (const QString &line : lines)
        pasted.prepend(line + QStringLiteral("\n\n"));
    double readMs = 0, shownMs = 0, openMs = 0;
    const Stamp started = now();
    for (auto _ : state) {
        {
            const Stamp start = now();
            Window fresh(pasted);
            openMs = (settleCpu(60) - start).cpu * 1e3;
        }
        Window w(roadText(bytes));
        settleCpu(60);
        for (const QString &line : lines) {
            w.view().setSelectedRange({0, 0});
            QGuiApplication::clipboard()->setText(line + QStringLiteral("\n\n"));
            QTest::keyClick(&w.view(), Qt::Key_V, Qt::ControlModifier);
            settleCpu(120);
        }
        if (w.view().text() != pasted)
            return state.SkipWithError("the pastes did not give the text expected");
        const Stamp before = now();
        w.window->contentView()->storeMode(EditorViewMode::read);
        QCoreApplication::sendPostedEvents();
        w.window->repaint();
        shownMs = (now() - before).cpu * 1e3;
        readMs = (settleCpu(180) - before).cpu * 1e3;
        w.window->contentView()->storeMode(EditorViewMode::write);
        settleCpu(60);
    }
    roadWalls()["ReadAfterPastes"] = (now() - started).wall;
    state.counters["read_ms"] = readMs;
    state.counters["shown_ms"] = shownMs;
    state.counters["open_ms"] = openMs;
    state.counters["ratio"] = readMs / std::max(openMs, 1e-3);
}

// MARK: - Commands against a key and a screen

// A command in a document window, as the writer gives it: from the command to its first painted
// screen (shown: the main thread's CPU, and wall) and to the end of the work it leaves (settled:
// process CPU, every thread resting).
struct CommandCost {
    Stamp shown;
    Stamp settled;
};

enum class Command { firstKey, writeFromSource, textSize, read };

std::string commandName(Command which)
{
    switch (which) {
    case Command::firstKey: return "FirstKey";
    case Command::writeFromSource: return "WriteFromSource";
    case Command::textSize: return "TextSize";
    case Command::read: return "Read";
    }
    return {};
}

const QString fontSizeKey = QStringLiteral("tolm.fontSize");

// Opens a window on `text`, readies the command (Source entered for the way back), times it, and
// puts the window back in Write at the usual size; with `keyMs`, the median main-thread CPU of
// ordinary keys typed after it.
CommandCost commandIn(const QString &text, Command which, double *keyMs = nullptr)
{
    UserDefaults &defaults = UserDefaults::standard();
    Window w(text, Window::Source::file);
    TolmContentView &content = *w.window->contentView();
    settleCpu(60);
    w.view().setSelectedRange({caretPlace(w.view().text(), Caret::middle), 0});
    if (which == Command::writeFromSource)
        content.storeMode(EditorViewMode::source);
    settleCpu(120);
    if (keyMs)
        perfControl("enable");
    const Stamp start = now();
    switch (which) {
    case Command::firstKey: QTest::keyClick(&w.view(), 'x'); break;
    case Command::writeFromSource: content.storeMode(EditorViewMode::write); break;
    case Command::textSize: defaults.setValue(fontSizeKey, defaults.doubleValue(fontSizeKey, 15) + 1); break;
    case Command::read: content.storeMode(EditorViewMode::read); break;
    }
    QCoreApplication::sendPostedEvents();
    w.window->repaint();
    const Stamp shown = now();
    if (keyMs)
        perfControl("disable");
    const Stamp settled = settleCpu(120);
    const CommandCost cost{shown - start, settled - start};
    content.storeMode(EditorViewMode::write);
    defaults.setValue(fontSizeKey, 15.0);
    settleCpu(120);
    if (keyMs) {
        w.view().setSelectedRange({caretPlace(w.view().text(), Caret::middle), 0});
        QCoreApplication::processEvents();
        std::vector<double> keys;
        for (std::size_t i = 0; i < 15; ++i)
            keys.push_back(windowKeystroke(w, "lorem "[i % 6]).whole.main);
        *keyMs = medianMs(keys);
    }
    return cost;
}

// A command at 1 MB against an ordinary key at 1 MB and the same command on a text of one screen
// (3 KB): ratio = shown_ms / (key_ms + screen_ms), main-thread CPU. Target: ratio <= 3.
void commandAtScale(benchmark::State &state, Command which)
{
    const QString &large = windowText(1 << 20);
    const QString &screen = windowText(3 << 10);
    if (large.isEmpty())
        return state.SkipWithError("no Markdown files under /usr/share/doc");
    dropEditors();
    CommandCost cost, screenCost;
    double keyMs = 0;
    for (auto _ : state) {
        screenCost = commandIn(screen, which);
        cost = commandIn(large, which, &keyMs);
    }
    state.counters["shown_ms"] = cost.shown.main * 1e3;
    state.counters["shown_wall_ms"] = cost.shown.wall * 1e3;
    state.counters["settled_ms"] = cost.settled.cpu * 1e3;
    state.counters["key_ms"] = keyMs;
    state.counters["screen_ms"] = screenCost.shown.main * 1e3;
    state.counters["ratio"] = cost.shown.main * 1e3 / std::max(keyMs + screenCost.shown.main * 1e3, 1e-3);
}

// The window of a 10 MB file against that of a 3 KB one: from the open of the file to the first
// painted screen (wall and main-thread CPU), and to the end of the work it leaves. Target:
// difference_ms <= 500.
void commandOpenAtScale(benchmark::State &state)
{
    dropEditors();
    struct Opened {
        Stamp shown, settled;
    };
    const auto openWindow = [](const QString &text) {
        malloc_trim(0);
        Window w(text, Window::Source::file);
        const Stamp shown = now() - w.opening;
        return Opened{shown, settleCpu(120) - w.opening};
    };
    Opened small, large;
    for (auto _ : state) {
        small = openWindow(windowText(3 << 10));
        large = openWindow(windowText(10 << 20));
    }
    state.counters["small_wall_ms"] = small.shown.wall * 1e3;
    state.counters["large_wall_ms"] = large.shown.wall * 1e3;
    state.counters["large_main_ms"] = large.shown.main * 1e3;
    state.counters["large_settled_wall_ms"] = large.settled.wall * 1e3;
    state.counters["large_settled_ms"] = large.settled.cpu * 1e3;
    state.counters["difference_ms"] = (large.shown.wall - small.shown.wall) * 1e3;
// The main thread's CPU in seconds.
double threadCpu()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
}

// The spell checker going through the text in its slices, in `editor` as it stands: the longest
// turn of the event loop meanwhile (main thread CPU, milliseconds), until it rests or `limit`
// seconds pass; `turns` counts them.
double longestCheckingTurn(Editor &editor, double limit, int &turns)
{
    EditorSpellChecker *checker = editor.coordinator().spellChecker();
    double longest = 0;
    turns = 0;
    const Stamp start = now();
    while (checker && checker->isChecking() && now().wall - start.wall < limit) {
        const double before = threadCpu();
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, threadCpu() - before);
        ++turns;
    }
    return longest * 1e3;
}

// Spell checking after long-line pastes: four 267 KB lines of dressed prose pasted one after
// another at the end of a paragraph after a 64 KB fence, beside the text, then the checker turned
// on: the longest main-thread turn while it goes through the text, against the same over the
// same words as short paragraphs ("ratio"; slice_ms, plain_slice_ms). Target: ratio <= 2.
void roadSpellSlices(benchmark::State &state, qsizetype bytes)
{
    if (!roadGate(state, "SpellSlices", bytes))
        return;
    dropEditors();
    QString code;
    for (int i = 0; code.size() < 64 * 1024; ++i)
        code += QStringLiteral("let value%1 = compute(item%1); // a line of code\n").arg(i);
    const QString head = roadText(bytes) + QStringLiteral("\n\n```\n") + code + QStringLiteral("```\n\nAfter the fence");
    QStringList lines;
    for (int i = 0; i < 4; ++i)
        lines.append(u' ' + BenchSupport::dressedParagraph(267 << 10, 21 + i));
    QString plain = head;
    for (const QString &line : lines) {
        QString paragraphs = line;
        for (qsizetype at = 1024; at < paragraphs.size(); at += 1024) {
            at = paragraphs.indexOf(u' ', at);
            if (at < 0)
                break;
            paragraphs[at] = u'\n';
            paragraphs.insert(at, u'\n');
        }
        plain += paragraphs;
    }
    double sliceMs = 0, plainSliceMs = 0;
    int turns = 0, plainTurns = 0;
    const Stamp started = now();
    // The checker is off until the text is styled and laid out, so the turns are its own.
    const auto checkFromStart = [](Editor &editor, int &count) {
        EditorSpellChecker *checker = editor.coordinator().spellChecker();
        if (!checker)
            return 0.0;
        checker->setEnabled(false);
        settleCpu(120);
        checker->setEnabled(true);
        return longestCheckingTurn(editor, 600, count);
    };
    for (auto _ : state) {
        {
            Editor editor(plain, TolmEditorServices{.spelling = true});
            plainSliceMs = checkFromStart(editor, plainTurns);
        }
        Editor editor(head, TolmEditorServices{.spelling = true});
        if (EditorSpellChecker *checker = editor.coordinator().spellChecker())
            checker->setEnabled(false);
        for (const QString &line : lines) {
            editor.view().setSelectedRange({editor.view().text().size(), 0});
            QGuiApplication::clipboard()->setText(line);
            QTest::keyClick(&editor.view(), Qt::Key_V, Qt::ControlModifier);
            settleCpu(120);
        }
        sliceMs = checkFromStart(editor, turns);
    }
    roadWalls()["SpellSlices"] = (now() - started).wall;
    state.counters["slice_ms"] = sliceMs;
    state.counters["plain_slice_ms"] = plainSliceMs;
    state.counters["turns"] = turns;
    state.counters["plain_turns"] = plainTurns;
    state.counters["ratio"] = sliceMs / std::max(plainSliceMs, 1e-3);
}

// MARK: - Registration, in running order

const bool registered = [] {
    auto add = [](const std::string &name, auto &&fn, auto... args) {
        return benchmark::RegisterBenchmark(name.c_str(), fn, args...)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    };
    // First, while the process holds nothing else.
    add("Memory/1MB", memory);
    add("Open/1MB", open, mb1)->Iterations(3);
    for (const Document &document : {kb10, kb100, debian, mb1}) {
        for (Caret caret : {Caret::start, Caret::middle, Caret::end})
            add(("Typing/" + document.name + u'/' + caretName(caret)).toStdString(), typing, document, caret);
    }
    add("Keys1MB/Return", keysOnLargeText, EditKey::returnKey);
    add("Keys1MB/Backspace", keysOnLargeText, EditKey::backspace);
    add("Keys1MB/TabInList", keysOnLargeText, EditKey::tab);
    add("Keys1MB/PasteParagraph", keysOnLargeText, EditKey::paste);
    add("Keys1MB/UndoTypedRun", keysOnLargeText, EditKey::undoTypedRun);
    add("RestyleOverParse/1MB", restyleOverParse)->Iterations(3);
    add("PageDown/1MB", pageDown);
    // The large texts last, gated on the 1 MB figures.
    for (Caret caret : {Caret::start, Caret::middle, Caret::end})
        add(("Typing/" + mb5.name + u'/' + caretName(caret)).toStdString(), typing, mb5, caret);
    add("TypingFlatness", typingFlatness);
    add("Open/10MB", open, mb10);
    // The whole document window.
    add("WindowOpen/1MB", windowOpen)->Iterations(3);
    for (const auto &[bytes, name] : {std::pair{qsizetype(3 << 10), QStringLiteral("3KB")},
                                      std::pair{qsizetype(100 << 10), QStringLiteral("100KB")},
                                      std::pair{qsizetype(1 << 20), QStringLiteral("1MB")},
                                      std::pair{qsizetype(10 << 20), QStringLiteral("10MB")}})
        add(("Window/" + name + "/plain").toStdString(), windowTyping, bytes, name, Aids::plain);
    for (Aids aids : {Aids::writingAids, Aids::focus, Aids::find})
        add(("Window/1MB/" + aidsName(aids)).toStdString(), windowTyping, qsizetype(1 << 20), QStringLiteral("1MB"), aids);
    add("WindowFlatness", windowFlatness);
    add("WindowIdle/1MB", windowIdle);
    add("WindowMemory/10MB", windowMemory);
    // Commands that once cost the whole text, against a key and a screen.
    for (Command which : {Command::firstKey, Command::writeFromSource, Command::textSize, Command::read})
        add("Commands/" + commandName(which) + "/1MB", commandAtScale, which);
    add("Commands/Open/10MB", commandOpenAtScale);
    // The roads that once cost the whole text, at 1 MB and then 10 MB.
    for (const qsizetype bytes : {mb1.bytes, mb10.bytes}) {
        const std::string size = sizeName(bytes);
        add("Roads/FoldedSection/" + size, roadFoldedSection, bytes);
        add("Roads/Fence/" + size, roadFence, bytes);
        add("Roads/ListLine/" + size, roadListLine, bytes);
        add("Roads/KeyAfterFence/" + size, roadKeyAfterFence, bytes);
        add("Roads/SelectAllBoldUndo/" + size, roadWholeCommand, bytes, WholeCommand::selectAllBoldUndo);
        add("Roads/Paste2MB/" + size, roadWholeCommand, bytes, WholeCommand::paste2MB);
        add("Roads/ModeSwitch/" + size, roadWholeCommand, bytes, WholeCommand::modeSwitch);
        add("Roads/Replace/" + size, roadWholeCommand, bytes, WholeCommand::replaceOne);
        add("Roads/ReplaceAll/" + size, roadWholeCommand, bytes, WholeCommand::replaceAll);
        add("Roads/ReadLongLine/" + size, roadReadLongLine, bytes);
        add("Roads/ReadAfterPastes/" + size, roadReadAfterPastes, bytes);
        add("Roads/SpellSlices/" + size, roadSpellSlices, bytes);
    }
    return true;
}();

} // namespace

#include "BenchMain.inc"
