#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/MarkdownLongParagraphs.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm/parser.h>

#include <cstring>
#include <memory>
#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using Type = MarkdownNode::Type;

// cmark-gfm's inline parser reads process-wide tables of special characters, and each parser puts
// its extensions' characters in while it finishes and takes them out again after, which would pull
// them from under another parser running meanwhile. So the characters of the GFM extensions are put
// in once for good, and the library's calls that put them in and take them out
// (cmark_manage_extensions_special_characters, taken over below) do nothing for a parser with
// exactly those extensions: such parsers change nothing process-wide and run side by side (a key's
// short parse never waits for a long text's parse in the background). A parser with other
// extensions runs alone, with the tables as the library keeps them. Where the library's calls are
// not taken over (checked once), every parser runs alone.
std::shared_mutex &parserLock()
{
    static std::shared_mutex lock;
    return lock;
}

using ManageCharacters = void (*)(cmark_parser *, int);

ManageCharacters libraryManage()
{
    static const ManageCharacters manage
        = reinterpret_cast<ManageCharacters>(dlsym(RTLD_NEXT, "cmark_manage_extensions_special_characters"));
    return manage;
}

// Whether the GFM extensions' characters are in the tables for good.
std::atomic<bool> charactersKept = false;
// This thread's parser runs alone: the library's calls do what they do.
thread_local bool parsesAlone = false;
// The library's calls reached the function below.
std::atomic<bool> callsTakenOver = false;

struct Extensions {
    cmark_syntax_extension *tasklist = nullptr;
    std::vector<cmark_syntax_extension *> gfm;
    QStringList gfmNames;
    bool sideBySide = false;
    // Puts the GFM extensions' characters in the tables, or takes them out. Called with the
    // parser lock held alone (or before any parser exists).
    void setCharacters(bool in) const
    {
        cmark_parser *parser = cmark_parser_new(0);
        for (cmark_syntax_extension *extension : gfm)
            cmark_parser_attach_syntax_extension(parser, extension);
        libraryManage()(parser, in ? 1 : 0);
        cmark_parser_free(parser);
    }
};

const Extensions &extensions()
{
    static const Extensions registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        Extensions e;
        e.tasklist = cmark_find_syntax_extension("tasklist");
        for (const QString &name : MarkdownParser::gfmExtensions()) {
            if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name.toUtf8().constData())) {
                e.gfm.push_back(extension);
                e.gfmNames.append(name);
            }
        }
        std::unique_lock alone(parserLock());
        if (!libraryManage() || e.gfm.size() != std::size_t(MarkdownParser::gfmExtensions().size()))
            return e;
        e.setCharacters(true);
        charactersKept = true;
        // A parse with the GFM extensions tells whether the library's calls come here; if not,
        // its parse took the characters out again and every parser runs alone.
        cmark_parser *probe = cmark_parser_new(0);
        for (cmark_syntax_extension *extension : e.gfm)
            cmark_parser_attach_syntax_extension(probe, extension);
        cmark_parser_feed(probe, "~a~", 3);
        cmark_node_free(cmark_parser_finish(probe));
        cmark_parser_free(probe);
        e.sideBySide = callsTakenOver;
        if (!e.sideBySide) {
            e.setCharacters(false);
            charactersKept = false;
        }
        return e;
    }();
    return registered;
}

// The text as UTF-8 with what is needed to turn cmark's line / byte-column
// positions back into UTF-16 offsets.
class SourceMap
{
public:
    explicit SourceMap(const QString &text)
    {
        const qsizetype n = text.size();
        m_utf16Length = n;
        const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());

        // Worst case three bytes per UTF-16 unit (a surrogate pair gives four
        // bytes for two units). The offset table is written alongside and
        // dropped when the text turns out to be ASCII.
        const qsizetype capacity = 3 * n + 1;
        m_bytes.reset(new char[capacity]);
        m_offsets.reset(new quint32[capacity]);
        m_lineStarts.reserve(size_t(n / 40 + 2));
        m_lineStarts.push_back(0);

        char *out = m_bytes.get();
        quint32 *off = m_offsets.get();
        qsizetype b = 0;
        bool ascii = true;
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = units[i];
            if (c < 0x80) {
                if (c == 0) {
                    // cmark-gfm turns U+0000 into U+FFFD (three bytes); do it
                    // first so its columns and ours agree.
                    c = 0xFFFD;
                } else {
                    off[b] = quint32(i);
                    out[b++] = char(c);
                    if (c == '\n' || (c == '\r' && (i + 1 >= n || units[i + 1] != '\n')))
                        m_lineStarts.push_back(b);
                    continue;
                }
            }
            ascii = false;
            const quint32 start = quint32(i);
            if (c >= 0xD800 && c <= 0xDFFF) {
                if (c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                    ++i;
                } else {
                    c = 0xFFFD;
                }
            }
            if (c < 0x800) {
                off[b] = off[b + 1] = start;
                out[b++] = char(0xC0 | (c >> 6));
                out[b++] = char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                off[b] = off[b + 1] = off[b + 2] = start;
                out[b++] = char(0xE0 | (c >> 12));
                out[b++] = char(0x80 | ((c >> 6) & 0x3F));
                out[b++] = char(0x80 | (c & 0x3F));
            } else {
                off[b] = off[b + 1] = off[b + 2] = off[b + 3] = start;
                out[b++] = char(0xF0 | (c >> 18));
                out[b++] = char(0x80 | ((c >> 12) & 0x3F));
                out[b++] = char(0x80 | ((c >> 6) & 0x3F));
                out[b++] = char(0x80 | (c & 0x3F));
            }
        }
        off[b] = quint32(n);
        m_utf8Length = b;
        if (ascii)
            m_offsets.reset();
    }

    const char *bytes() const { return m_bytes.get(); }
    qsizetype utf8Length() const { return m_utf8Length; }
    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    // 1-based line.
    qsizetype lineStart(qsizetype line) const { return m_lineStarts[size_t(line - 1)]; }

    qsizetype clampByte(qsizetype b) const { return std::clamp<qsizetype>(b, 0, m_utf8Length); }

    qsizetype startByte(int line, int column) const
    {
        if (line < 1)
            return 0;
        if (line > lineCount())
            return m_utf8Length;
        return clampByte(lineStart(line) + std::max(column, 1) - 1);
    }

    qsizetype endByte(int line, int column) const
    {
        if (line < 1)
            return 0;
        if (line > lineCount())
            return m_utf8Length;
        const qsizetype sum = lineStart(line) + std::max(column, 0);
        return sum <= 0 ? 0 : clampByte(sum);
    }

    TextRange range(qsizetype startByte, qsizetype endByte) const
    {
        const qsizetype low = std::min(startByte, endByte);
        const qsizetype high = std::max(startByte, endByte);
        if (!m_offsets) {
            const qsizetype lo = std::min(low, m_utf16Length);
            const qsizetype hi = std::min(high, m_utf16Length);
            return {lo, hi - lo};
        }
        const qsizetype lo = m_offsets[low];
        return {lo, qsizetype(m_offsets[high]) - lo};
    }

    // End of 1-based `line` before its terminator.
    qsizetype lineContentEnd(qsizetype line) const
    {
        if (line >= lineCount())
            return m_utf8Length;
        qsizetype end = lineStart(line + 1);
        if (end > 0 && m_bytes[end - 1] == '\n')
            --end;
        if (end > 0 && m_bytes[end - 1] == '\r')
            --end;
        return end;
    }

    // True when 1-based `line` ends, before its terminator, with a backslash.
    bool lineEndsWithBackslash(qsizetype line) const
    {
        if (line < 1 || line >= lineCount())
            return false;
        const qsizetype end = lineContentEnd(line);
        return end > lineStart(line) && m_bytes[end - 1] == '\\';
    }

private:
    std::unique_ptr<char[]> m_bytes;
    std::unique_ptr<quint32[]> m_offsets;
    std::vector<qsizetype> m_lineStarts;
    qsizetype m_utf8Length = 0;
    qsizetype m_utf16Length = 0;
};

// A container around a block, as a later line must repeat it: a block-quote
// marker, or indentation up to a column (list item, footnote definition).
struct Container {
    bool quote = false;
    qsizetype contentColumn = 0; // 0-based byte column the content starts at
};

// cmark-gfm reports an inline node's column as its offset in the block's
// content plus the block's first-line column, as if every later line's
// content began at that same column, and it does not count the line end of a
// backslash hard break (later nodes are one line early per such break, and on
// the break's continuation line columns run on from the last line start it
// did count). So on a later line, after extra indentation, a lazy line or a
// backslash break inside a block quote or list item, nodes are reported
// beside their text. This follows cmark's own position arithmetic through one
// multi-line paragraph or heading and maps its positions back onto the text:
// where each line's content really begins and how long each line's content
// is (cmark keeps one character for any line end).
//
// A paragraph or setext heading that opens with link reference definitions
// keeps its first line as its start, but cmark numbers its inline lines from
// that line as if the definitions were not there: every inline node would be
// reported as many lines early as the definitions took. `skippedLines` moves
// them back onto their own lines.
class InlinePositions
{
public:
    // `containers` must outlive this object (the converter's stack, unchanged
    // while one block's inlines are converted).
    InlinePositions(const SourceMap &map, int firstLine, int lastLine, int firstColumn,
                    const std::vector<Container> &containers, int skippedLines = 0)
        : m_map(map), m_firstLine(firstLine), m_lastLine(std::min<qsizetype>(lastLine, map.lineCount())),
          m_blockOffset(std::max(firstColumn, 1) - 1), m_containers(containers), m_skippedLines(skippedLines),
          m_resetLine(firstLine + skippedLines), m_currentLine(firstLine + skippedLines)
    {
    }

    qsizetype startByte(int line, int column) { return byteAt(line, column, false); }
    qsizetype endByte(int line, int column) { return byteAt(line, column, true); }

    void softBreak()
    {
        ++m_currentLine;
        m_resetLine = m_currentLine;
    }

    void lineBreak()
    {
        if (m_map.lineEndsWithBackslash(m_currentLine)) {
            ++m_backslashBreaks;
            ++m_currentLine;
        } else {
            softBreak();
        }
    }

    // After a node that ends on `reportedEndLine`.
    void reached(int reportedEndLine)
    {
        if (reportedEndLine >= 1)
            m_currentLine = reportedEndLine + m_backslashBreaks + m_skippedLines;
    }

    // A code span or inline HTML over several lines: cmark counts its line ends.
    void multiLineSpan(int reportedEndLine)
    {
        m_currentLine = reportedEndLine + m_backslashBreaks + m_skippedLines;
        m_resetLine = m_currentLine;
    }

private:
    qsizetype byteAt(int line, int column, bool end)
    {
        if (line < 1)
            return end ? m_map.endByte(line, column) : m_map.startByte(line, column);
        const int trueLine = line + m_backslashBreaks + m_skippedLines;
        if (trueLine < m_firstLine || trueLine > m_lastLine || m_resetLine < m_firstLine
            || m_resetLine > trueLine)
            return end ? m_map.endByte(trueLine, column) : m_map.startByte(trueLine, column);
        buildLines();
        const size_t t = size_t(trueLine - m_firstLine);
        const size_t r = size_t(m_resetLine - m_firstLine);
        const qsizetype contentOffset = (end ? std::max(column, 0) : std::max(column, 1) - 1) - m_blockOffset;
        return m_map.clampByte(m_contentStart[t] + contentOffset - (m_contentBefore[t] - m_contentBefore[r]));
    }

    // Where the block's content begins on each of its lines, and how much
    // content (line end included) comes before each line.
    void buildLines()
    {
        if (!m_contentStart.empty())
            return;
        const size_t count = size_t(m_lastLine - m_firstLine + 1);
        m_contentStart.resize(count);
        m_contentBefore.resize(count + 1);
        m_contentBefore[0] = 0;
        for (size_t i = 0; i < count; ++i) {
            const qsizetype line = m_firstLine + qsizetype(i);
            const qsizetype start = m_map.lineStart(line);
            const qsizetype end = m_map.lineContentEnd(line);
            m_contentStart[i] = i == 0 ? std::min(start + m_blockOffset, end) : continuationStart(start, end);
            m_contentBefore[i + 1] = m_contentBefore[i] + (end - m_contentStart[i]) + 1;
        }
    }

    // A continuation line gives up the prefixes of its containers and, when
    // every container took it, its leading blanks; on a lazy line the parser
    // stops at the first container that is not repeated and the blanks stay
    // in the content.
    qsizetype continuationStart(qsizetype start, qsizetype end) const
    {
        const char *bytes = m_map.bytes();
        auto blank = [&](qsizetype p) { return p < end && (bytes[p] == ' ' || bytes[p] == '\t'); };
        qsizetype p = start;
        for (const Container &container : m_containers) {
            qsizetype k = p;
            while (blank(k))
                ++k;
            if (container.quote) {
                if (k - p > 3 || k >= end || bytes[k] != '>')
                    return p;
                p = k + 1;
                if (blank(p))
                    ++p;
            } else {
                if (k - start < container.contentColumn)
                    return p;
                p = std::max(p, start + container.contentColumn);
            }
        }
        while (blank(p))
            ++p;
        return p;
    }

    const SourceMap &m_map;
    int m_firstLine;
    qsizetype m_lastLine;
    qsizetype m_blockOffset;
    const std::vector<Container> &m_containers;
    int m_skippedLines;
    int m_backslashBreaks = 0;
    int m_resetLine;   // true line where cmark's columns were last reset
    int m_currentLine; // true line of the current position
    std::vector<qsizetype> m_contentStart;
    std::vector<qsizetype> m_contentBefore;
};

QString fromUtf8(const char *s)
{
    return s ? QString::fromUtf8(s, qsizetype(std::strlen(s))) : QString();
}

class Converter
{
public:
    // Deepest nesting kept as it is (a tree over 100,000 levels deep from a
    // line of ">" would overflow the stack of every recursive reader).
    static constexpr int maxDepth = 200;

    explicit Converter(const SourceMap &map) : m_map(map) {}

    // The link reference definitions the parse swapped for short stand-ins (see
    // takeReferences) and how many characters of them the uses may write out.
    void setReferences(const QString *text, std::vector<std::pair<QString, QString>> references, qsizetype budget)
    {
        m_text = text;
        m_references = std::move(references);
        m_referenceBudget = budget;
    }
    // The end of the text as cmark-gfm gives it: a blank line fed after the text moves the ends
    // of the blocks still open there.
    void setEnd(int line, int column)
    {
        m_endLine = line;
        m_endColumn = column;
    }

    MarkdownNode convert(cmark_node *node, InlinePositions *positions, int depth = 0)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        int startLine = cmark_node_get_start_line(node);
        int startColumn = cmark_node_get_start_column(node);
        int endLine = cmark_node_get_end_line(node);
        int endColumn = cmark_node_get_end_column(node);
        if (m_endLine > 0 && endLine > m_endLine) {
            endLine = m_endLine;
            endColumn = m_endColumn;
        }
        if (type == CMARK_NODE_HEADING && endLine > startLine)
            setextEnd(startLine, endLine, endColumn);
        tableStart(node, type, startLine, startColumn, endLine, endColumn);
        if (type == CMARK_NODE_HTML_BLOCK)
            htmlBlockEnd(node, startLine, endLine, endColumn);

        // Inline positions of a block over several lines need mapping.
        std::optional<InlinePositions> own;
        if (!positions && (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) && endLine > startLine
            && startLine >= 1)
            own.emplace(m_map, startLine, endLine, startColumn, m_containers,
                        definitionLines(node, type, startLine, endLine));
        InlinePositions *inlinePositions = own ? &*own : positions;
        const bool isContainer = type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_ITEM
            || type == CMARK_NODE_FOOTNOTE_DEFINITION;
        if (isContainer)
            m_containers.push_back(containerOf(type, startLine, startColumn));

        qsizetype startByte;
        if (positions) {
            if (type == CMARK_NODE_SOFTBREAK)
                positions->softBreak();
            else if (type == CMARK_NODE_LINEBREAK)
                positions->lineBreak();
            startByte = positions->startByte(startLine, startColumn);
        } else {
            startByte = m_map.startByte(startLine, startColumn);
        }

        MarkdownNode::Children children;
        if (depth < maxDepth) {
            for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
                children.append(convert(child, inlinePositions, depth + 1));
        } else {
            // Every reader walks the tree recursively: past this depth (only
            // reached by pathological nesting) the subtree's leaves become
            // this node's children, in order, so its text is kept.
            cmark_iter *iter = cmark_iter_new(node);
            cmark_event_type event;
            while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
                cmark_node *current = cmark_iter_get_node(iter);
                if (event == CMARK_EVENT_ENTER && current != node && !cmark_node_first_child(current))
                    children.append(convert(current, inlinePositions, depth + 1));
            }
            cmark_iter_free(iter);
        }
        if (isContainer)
            m_containers.pop_back();

        qsizetype endByte;
        if (positions) {
            if ((type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE) && endLine > startLine)
                positions->multiLineSpan(endLine);
            endByte = positions->endByte(endLine, endColumn);
            if (type != CMARK_NODE_SOFTBREAK && type != CMARK_NODE_LINEBREAK)
                positions->reached(endLine);
        } else {
            endByte = m_map.endByte(endLine, endColumn);
        }

        const TextRange range = m_map.range(startByte, endByte);
        std::optional<MarkdownNode::Kind> referenced;
        if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) {
            if (const std::optional<qsizetype> index = referenceIndex(cmark_node_get_url(node))) {
                const auto &[url, title] = m_references[size_t(*index)];
                m_referenceSpent += url.size() + title.size();
                // Past the budget a use is its own text, as a label with no definition reads.
                if (m_referenceSpent > m_referenceBudget)
                    return MarkdownNode(Type::text, usedText(range, children), range, {});
                referenced = type == CMARK_NODE_LINK ? MarkdownNode::Kind::makeLink(url, title)
                                                     : MarkdownNode::Kind::makeImage(url, title);
            }
        }
        MarkdownNode converted(referenced ? *referenced : kindOf(node, type), fromUtf8(cmark_node_get_literal(node)),
                               range, std::move(children));
        if (converted.is(Type::strikethrough))
            coverChildren(converted);
        return converted;
    }

private:
    // cmark-gfm gives a strikethrough over a line break its closing mark's column on its opening
    // line, so its range would end before its own text: it ends after its last child and a
    // closing mark as long as the opening one.
    static void coverChildren(MarkdownNode &node)
    {
        if (node.children.isEmpty())
            return;
        qsizetype contentEnd = node.range.location;
        for (const MarkdownNode &child : node.children)
            contentEnd = std::max(contentEnd, child.range.end());
        const qsizetype opening = node.children.first().range.location - node.range.location;
        if (contentEnd > node.range.end() && opening > 0)
            node.range.length = contentEnd + opening - node.range.location;
    }

    // The line of a table's header row: the one before its delimiter row. cmark-gfm starts a
    // table that takes the last line of a paragraph as its header at the paragraph's start.
    int tableHeaderLine(cmark_node *table) const
    {
        const int start = cmark_node_get_start_line(table);
        const int end = int(std::min<qsizetype>(cmark_node_get_end_line(table), m_map.lineCount()));
        const char *bytes = m_map.bytes();
        for (int line = start + 1; line <= end; ++line) {
            bool dash = false;
            bool other = false;
            for (qsizetype p = m_map.lineStart(line); p < m_map.lineContentEnd(line) && !other; ++p) {
                const char c = bytes[p];
                dash = dash || c == '-';
                other = c != '-' && c != '|' && c != ':' && c != ' ' && c != '\t' && c != '>';
            }
            if (dash && !other)
                return line - 1;
        }
        return start;
    }

    static bool isTable(cmark_node *node)
    {
        const char *name = node ? cmark_node_get_type_string(node) : nullptr;
        return name && std::strcmp(name, "table") == 0;
    }

    // A table that took the last line of a paragraph as its header starts at that line, its header
    // row too, and the paragraph ends on the line before.
    void tableStart(cmark_node *node, cmark_node_type type, int &startLine, int &startColumn, int &endLine,
                    int &endColumn)
    {
        if (isTable(node)) {
            m_tableHeader = tableHeaderLine(node);
            if (m_tableHeader > startLine) {
                startLine = m_tableHeader;
                startColumn = 1;
            }
            return;
        }
        const char *name = cmark_node_get_type_string(node);
        if (name && std::strcmp(name, "table_header") == 0 && startLine < m_tableHeader) {
            startLine = m_tableHeader;
            startColumn = 1;
            return;
        }
        // (The paragraph left before such a table comes without positions: it takes the lines
        // before the header row from where the table said it started.)
        if (type == CMARK_NODE_PARAGRAPH && startLine == 0 && isTable(cmark_node_next(node))) {
            cmark_node *table = cmark_node_next(node);
            const int header = tableHeaderLine(table);
            if (header > cmark_node_get_start_line(table)) {
                startLine = cmark_node_get_start_line(table);
                startColumn = cmark_node_get_start_column(table);
                endLine = header - 1;
                endColumn = int(m_map.lineContentEnd(endLine) - m_map.lineStart(endLine));
            }
        }
    }

    // cmark-gfm ends a setext heading where the block after it ends when no
    // blank line separates them («Title⏎---⏎more» would cover «more»): the
    // heading ends with its underline, the first later line of only "=" or
    // only "-" once container markers and blanks are skipped.
    void setextEnd(int startLine, int &endLine, int &endColumn) const
    {
        const char *bytes = m_map.bytes();
        for (int line = startLine + 1; line <= endLine && line <= m_map.lineCount(); ++line) {
            qsizetype p = m_map.lineStart(line);
            qsizetype end = m_map.lineContentEnd(line);
            while (p < end && (bytes[p] == ' ' || bytes[p] == '\t' || bytes[p] == '>'))
                ++p;
            while (end > p && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t'))
                --end;
            if (p == end || (bytes[p] != '=' && bytes[p] != '-'))
                continue;
            qsizetype q = p;
            while (q < end && bytes[q] == bytes[p])
                ++q;
            if (q != end)
                continue;
            if (line < endLine) {
                endLine = line;
                endColumn = int(m_map.lineContentEnd(line) - m_map.lineStart(line));
            }
            return;
        }
    }

    // cmark-gfm ends an HTML block that its end condition closes (a comment, "<?", "<!",
    // CDATA, <pre>, <script>, <style>, <textarea>) at the end of the line before that
    // condition: the block ends with the last line its literal holds.
    void htmlBlockEnd(cmark_node *node, int startLine, int &endLine, int &endColumn) const
    {
        const char *literal = cmark_node_get_literal(node);
        if (!literal || !*literal || startLine < 1 || startLine > m_map.lineCount())
            return;
        qsizetype lines = 0;
        const char *p = literal;
        for (; *p; ++p) {
            if (*p == '\n' || (*p == '\r' && p[1] != '\n'))
                ++lines;
        }
        if (p[-1] != '\n' && p[-1] != '\r')
            ++lines;
        const qsizetype line = std::min(startLine + lines - 1, m_map.lineCount());
        endLine = int(line);
        endColumn = int(m_map.lineContentEnd(line) - m_map.lineStart(line));
    }

    // The lines of leading link reference definitions cmark took out of a
    // paragraph's or setext heading's content: its lines less those its
    // content still holds (a definition always ends with its line).
    int definitionLines(cmark_node *node, cmark_node_type type, int startLine, int endLine) const
    {
        if (m_references.empty() || node->content.size <= 0)
            return 0;
        int kept = 0;
        const unsigned char *content = node->content.ptr;
        const bufsize_t size = node->content.size;
        for (bufsize_t i = 0; i < size; ++i) {
            if (content[i] == '\n' || (content[i] == '\r' && (i + 1 >= size || content[i + 1] != '\n')))
                ++kept;
        }
        if (content[size - 1] != '\n' && content[size - 1] != '\r')
            ++kept;
        // A setext heading's lines end with its underline, which is not content.
        const int lines = endLine - startLine + (type == CMARK_NODE_HEADING ? 0 : 1);
        return std::clamp(lines - kept, 0, std::max(lines - 1, 0));
    }

    Container containerOf(cmark_node_type type, int line, int column) const
    {
        Container container;
        const qsizetype markerColumn = std::max(column, 1) - 1;
        if (type == CMARK_NODE_BLOCK_QUOTE) {
            container.quote = true;
        } else if (type == CMARK_NODE_FOOTNOTE_DEFINITION) {
            // Reported where its content starts; its lines are indented four
            // columns from the "[^" that opens it.
            qsizetype open = markerColumn;
            if (line >= 1 && line <= m_map.lineCount()) {
                const QByteArrayView text(m_map.bytes() + m_map.lineStart(line),
                                          std::min(markerColumn, m_map.lineContentEnd(line) - m_map.lineStart(line)));
                const qsizetype found = text.lastIndexOf(QByteArrayView("[^"));
                if (found >= 0)
                    open = found;
            }
            container.contentColumn = open + 4;
        } else {
            // A list item is reported at its marker; its content column is the
            // marker's width plus the one to four blanks after it (one when
            // more follow or the line ends there), as CommonMark reads it. A
            // task box belongs to the content.
            qsizetype width = 1;
            qsizetype padding = 1;
            if (line >= 1 && line <= m_map.lineCount()) {
                const char *bytes = m_map.bytes();
                const qsizetype p = m_map.lineStart(line) + markerColumn;
                const qsizetype end = m_map.lineContentEnd(line);
                qsizetype digits = 0;
                while (p + digits < end && bytes[p + digits] >= '0' && bytes[p + digits] <= '9')
                    ++digits;
                if (digits > 0)
                    width = digits + 1;
                qsizetype blanks = 0;
                while (p + width + blanks < end
                       && (bytes[p + width + blanks] == ' ' || bytes[p + width + blanks] == '\t'))
                    ++blanks;
                if (blanks >= 1 && blanks <= 4 && p + width + blanks < end)
                    padding = blanks;
            }
            container.contentColumn = markerColumn + width + padding;
        }
        return container;
    }

    static MarkdownNode::Kind kindOf(cmark_node *node, cmark_node_type type)
    {
        switch (type) {
        case CMARK_NODE_DOCUMENT: return Type::document;
        case CMARK_NODE_BLOCK_QUOTE: return Type::blockQuote;
        case CMARK_NODE_LIST:
            return MarkdownNode::Kind::makeList(cmark_node_get_list_type(node) == CMARK_ORDERED_LIST,
                                                cmark_node_get_list_start(node),
                                                cmark_node_get_list_tight(node) != 0);
        case CMARK_NODE_ITEM:
            if (extensions().tasklist && cmark_node_get_syntax_extension(node) == extensions().tasklist)
                return MarkdownNode::Kind::makeTaskItem(cmark_gfm_extensions_get_tasklist_item_checked(node));
            return Type::item;
        case CMARK_NODE_CODE_BLOCK:
            return MarkdownNode::Kind::makeCodeBlock(fromUtf8(cmark_node_get_fence_info(node)));
        case CMARK_NODE_HTML_BLOCK: return Type::htmlBlock;
        case CMARK_NODE_CUSTOM_BLOCK: return Type::customBlock;
        case CMARK_NODE_PARAGRAPH: return Type::paragraph;
        case CMARK_NODE_HEADING: return MarkdownNode::Kind::makeHeading(cmark_node_get_heading_level(node));
        case CMARK_NODE_THEMATIC_BREAK: return Type::thematicBreak;
        case CMARK_NODE_FOOTNOTE_DEFINITION: return Type::footnoteDefinition;
        case CMARK_NODE_TEXT: return Type::text;
        case CMARK_NODE_SOFTBREAK: return Type::softBreak;
        case CMARK_NODE_LINEBREAK: return Type::lineBreak;
        case CMARK_NODE_CODE: return Type::code;
        case CMARK_NODE_HTML_INLINE: return Type::htmlInline;
        case CMARK_NODE_CUSTOM_INLINE: return Type::customInline;
        case CMARK_NODE_EMPH: return Type::emphasis;
        case CMARK_NODE_STRONG: return Type::strong;
        case CMARK_NODE_LINK:
            return MarkdownNode::Kind::makeLink(fromUtf8(cmark_node_get_url(node)),
                                                fromUtf8(cmark_node_get_title(node)));
        case CMARK_NODE_IMAGE:
            return MarkdownNode::Kind::makeImage(fromUtf8(cmark_node_get_url(node)),
                                                 fromUtf8(cmark_node_get_title(node)));
        case CMARK_NODE_FOOTNOTE_REFERENCE: return Type::footnoteReference;
        default: break;
        }

        const char *name = cmark_node_get_type_string(node);
        const QString typeName = fromUtf8(name);
        if (name && std::strcmp(name, "table") == 0) {
            const int columns = cmark_gfm_extensions_get_table_columns(node);
            QList<MarkdownNode::TableAlignment> alignments;
            const uint8_t *bytes = cmark_gfm_extensions_get_table_alignments(node);
            if (columns > 0 && bytes) {
                alignments.reserve(columns);
                for (int i = 0; i < columns; ++i) {
                    switch (bytes[i]) {
                    case 'l': alignments.append(MarkdownNode::TableAlignment::left); break;
                    case 'c': alignments.append(MarkdownNode::TableAlignment::center); break;
                    case 'r': alignments.append(MarkdownNode::TableAlignment::right); break;
                    default: alignments.append(MarkdownNode::TableAlignment::none); break;
                    }
                }
            }
            return MarkdownNode::Kind::makeTable(columns, alignments);
        }
        if (name && (std::strcmp(name, "table_row") == 0 || std::strcmp(name, "table_header") == 0))
            return MarkdownNode::Kind::makeTableRow(cmark_gfm_extensions_get_table_row_is_header(node) != 0);
        if (name && std::strcmp(name, "table_cell") == 0)
            return Type::tableCell;
        if (name && std::strcmp(name, "strikethrough") == 0)
            return Type::strikethrough;
        return MarkdownNode::Kind::makeUnknown(typeName);
    }

    // The definition a link's stand-in address names.
    std::optional<qsizetype> referenceIndex(const char *url) const
    {
        if (!url || static_cast<unsigned char>(url[0]) != ReferenceMark || m_references.empty())
            return std::nullopt;
        qsizetype index = 0;
        for (const char *p = url + 1; *p; ++p) {
            if (*p < '0' || *p > '9' || index > qsizetype(m_references.size()))
                return std::nullopt;
            index = index * 10 + (*p - '0');
        }
        return index < qsizetype(m_references.size()) ? std::optional<qsizetype>(index) : std::nullopt;
    }

    QString usedText(TextRange range, const MarkdownNode::Children &children) const
    {
        if (m_text && range.length > 0 && range.end() <= m_text->size())
            return m_text->sliced(range.location, range.length);
        QString text;
        for (const MarkdownNode &child : children)
            text += child.plainText();
        return text;
    }

public:
    // The first byte of a stand-in address: never part of UTF-8, so never of a written one.
    static constexpr unsigned char ReferenceMark = 0xFF;

private:
    const SourceMap &m_map;
    std::vector<Container> m_containers; // around the node being converted, outermost first
    const QString *m_text = nullptr;
    std::vector<std::pair<QString, QString>> m_references;
    qsizetype m_referenceBudget = 0;
    qsizetype m_referenceSpent = 0;
    int m_endLine = 0;
    int m_endColumn = 0;
    // The header row line of the table being converted.
    int m_tableHeader = 0;
};

// Each use of a link reference definition gets its own copy of the address and title from
// cmark-gfm, so one long definition used many times multiplies the text (50 KB of Markdown gave
// 89 MB of addresses). Before inlines are read, every definition's address is swapped for a
// short stand-in naming it; the conversion gives the uses the definition's text back, shared,
// up to a budget of the text's size (at least 100,000 characters), and writes further uses as their
// own text, as cmark's later versions do.
std::vector<std::pair<QString, QString>> takeReferences(cmark_parser *parser)
{
    std::vector<std::pair<QString, QString>> references;
    cmark_map *map = parser->refmap;
    if (!map)
        return references;
    cmark_mem *mem = map->mem;
    const auto take = [&](cmark_chunk &chunk, const QByteArray &replacement) {
        QString text = QString::fromUtf8(reinterpret_cast<const char *>(chunk.data), chunk.len);
        if (chunk.alloc)
            mem->free(chunk.data);
        chunk.data = static_cast<unsigned char *>(mem->calloc(size_t(replacement.size()) + 1, 1));
        std::memcpy(chunk.data, replacement.constData(), size_t(replacement.size()));
        chunk.len = bufsize_t(replacement.size());
        chunk.alloc = 1;
        return text;
    };
    for (cmark_map_entry *entry = map->refs; entry; entry = entry->next) {
        auto *reference = reinterpret_cast<cmark_reference *>(entry);
        const QByteArray standIn = char(Converter::ReferenceMark) + QByteArray::number(qsizetype(references.size()));
        QString url = take(reference->url, standIn);
        QString title = take(reference->title, QByteArray());
        references.emplace_back(std::move(url), std::move(title));
    }
    return references;
}

// Breaks carry no position (0, 0); moving them along could put them before
// the start of the text.
MarkdownNode shiftedKeepingBreaks(const MarkdownNode &node, qsizetype offset)
{
    if (node.is(Type::softBreak) || node.is(Type::lineBreak))
        return node;
    MarkdownNode copy(node.kind, node.literal, TextRange{node.range.location + offset, node.range.length});
    copy.children.reserve(node.children.size());
    for (const MarkdownNode &child : node.children)
        copy.children.append(shiftedKeepingBreaks(child, offset));
    return copy;
}

// Autolinks ("www." addresses in particular) can be reported at positions
// that do not hold their text; find the text again after the previous link.
void repairLink(MarkdownNode &link, qsizetype &cursor, TextRange paragraph, QStringView text)
{
    QString linkText;
    for (const MarkdownNode &child : link.children)
        linkText += child.literal;
    const QStringView shown = link.range.end() <= text.size()
        ? text.mid(link.range.location, link.range.length)
        : QStringView();

    if (!linkText.isEmpty() && linkText != shown && !shown.startsWith(u'[') && !shown.startsWith(u'<')
        && cursor >= paragraph.location && cursor <= paragraph.end() && paragraph.end() <= text.size()) {
        const qsizetype found = text.mid(cursor, paragraph.end() - cursor).indexOf(linkText);
        if (found >= 0) {
            const qsizetype location = cursor + found;
            link = shiftedKeepingBreaks(link, location - link.range.location);
            link.range = TextRange{location, linkText.size()};
        }
    }

    if (link.children.size() == 1) {
        const MarkdownNode &only = link.children.first();
        if (only.is(Type::text) && only.literal == linkText && link.range.end() <= text.size()
            && text.mid(link.range.location, link.range.length) == linkText)
            link.children.first().range = link.range;
    }

    if (link.range.end() <= paragraph.end())
        cursor = std::max(cursor, link.range.end());
}

void repairInParagraph(MarkdownNode &node, qsizetype &cursor, TextRange paragraph, QStringView text)
{
    for (qsizetype i = 0; i < node.children.size(); ++i) {
        const MarkdownNode &peek = std::as_const(node.children)[i];
        if (peek.is(Type::link)) {
            repairLink(node.children[i], cursor, paragraph, text);
        } else if (!peek.children.isEmpty()) {
            repairInParagraph(node.children[i], cursor, paragraph, text);
        }
    }
}

bool hasLink(const MarkdownNode &node)
{
    for (const MarkdownNode &child : node.children) {
        if (child.is(Type::link) || hasLink(child))
            return true;
    }
    return false;
}

void repairAutolinkRanges(MarkdownNode &node, QStringView text)
{
    if (node.is(Type::paragraph)) {
        // Avoid detaching the shared children when there is nothing to look at.
        if (!hasLink(node))
            return;
        qsizetype cursor = node.range.location;
        repairInParagraph(node, cursor, node.range, text);
        return;
    }
    for (qsizetype i = 0; i < node.children.size(); ++i) {
        const MarkdownNode &peek = std::as_const(node.children)[i];
        if (peek.is(Type::paragraph) ? hasLink(peek) : !peek.children.isEmpty())
            repairAutolinkRanges(node.children[i], text);
    }
}

} // namespace

const QStringList &MarkdownParser::gfmExtensions()
{
    static const QStringList names = {QStringLiteral("table"), QStringLiteral("strikethrough"),
                                      QStringLiteral("tasklist"), QStringLiteral("autolink")};
    return names;
}

bool MarkdownParser::tableWouldExplode(QStringView text)
{
    // A short row is padded to the delimiter row's column count, so a wide
    // header over many short lines makes columns x rows cells out of little
    // text. Count, per block, each delimiter row's columns times the lines
    // after it, and compare with the text those lines hold. Cheap and
    // conservative: lines that cmark would not take as rows are counted too.
    constexpr qsizetype slack = 100'000;
    qsizetype cells = 0;
    qsizetype rowText = 0;
    qsizetype pendingColumns = 0; // sum of the columns of delimiter rows in this block

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const qsizetype next = end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n'
            ? end + 2
            : end + 1;

        qsizetype p = i;
        while (p < end && (text[p] == u' ' || text[p] == u'\t' || text[p] == u'>'))
            ++p;
        if (p == end) {
            // Blank line: the block (and any table in it) ends.
            pendingColumns = 0;
        } else {
            // Every delimiter row earlier in this block gains this line as a row.
            if (pendingColumns > 0) {
                cells += pendingColumns;
                rowText += end - i + 1;
                if (cells > slack && cells > 2 * rowText)
                    return true;
            }
            const QChar first = text[p];
            if (first == u'|' || first == u':' || first == u'-') {
                qsizetype columns = 0;
                bool pipe = false;
                bool inDashes = false;
                bool valid = true;
                for (qsizetype k = p; k < end && valid; ++k) {
                    switch (text[k].unicode()) {
                    case '-':
                        if (!inDashes)
                            ++columns;
                        inDashes = true;
                        break;
                    case '|':
                        pipe = true;
                        inDashes = false;
                        break;
                    case ':':
                    case ' ':
                    case '\t':
                        break;
                    default:
                        valid = false;
                    }
                }
                if (valid && pipe && columns > 0)
                    pendingColumns += columns;
            }
        }
        i = next;
    }
    return false;
}

bool MarkdownParser::tableRowsWouldBeSlow(QStringView text)
{
    // The table extension reads a row in time quadratic in its cells (each cell is appended to
    // a list walked from its start). Sum the squares of every line's cells, counting each "|"
    // as a cell boundary whether or not the line ends up a row.
    constexpr qsizetype slack = 10'000'000;
    qsizetype cost = 0;
    qsizetype pipes = 0;
    for (const QChar c : text) {
        if (c == u'|') {
            ++pipes;
        } else if (c == u'\n' || c == u'\r') {
            cost += pipes * pipes;
            pipes = 0;
        }
    }
    cost += pipes * pipes;
    return cost > slack + 64 * text.size();
}

bool MarkdownParser::autolinksWouldBeSlow(QStringView text)
{
    // The autolink extension reads from each "://" and each "www." it is offered to the next
    // white space, and from each "@" (up to a thousand a text) over the address characters after
    // it, so a long run without white space that holds many of them is read over and over. Sum,
    // for every such start, the distance to the white space after it.
    constexpr qsizetype slack = 20'000'000;
    qsizetype cost = 0;
    qsizetype startsInRun = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u' ' || (c >= u'\t' && c <= u'\r')) {
            startsInRun = 0;
            continue;
        }
        if (c == u'@' || (c == u':' && i + 2 < n && text[i + 1] == u'/' && text[i + 2] == u'/')
            || (c == u'w' && i + 3 < n && text[i + 1] == u'w' && text[i + 2] == u'w' && text[i + 3] == u'.'))
            ++startsInRun;
        cost += startsInRun;
    }
    return cost > slack + 32 * n;
}

MarkdownNode MarkdownParser::shiftedKeepingBreaks(const MarkdownNode &node, qsizetype offset)
{
    return ::shiftedKeepingBreaks(node, offset);
}

MarkdownNode MarkdownParser::parse(const QString &text, const QStringList &extensionNames, bool footnotes)
{
    const MarkdownNode empty(Type::document, QString(), TextRange{0, 0});
    if (text.size() >= qsizetype(0x7FFFFFFF) / 3)
        return empty; // beyond what the 32-bit offset table holds
    // A very long paragraph is read in pieces, so the parse stays linear (see MarkdownLongParagraphs).
    if (MarkdownLongParagraphs::needed(text))
        return MarkdownLongParagraphs::parse(text, [&](const QString &part) { return parse(part, extensionNames, footnotes); });

    extensions(); // registers cmark-gfm's extensions once

    const SourceMap map(text);
    // Shapes that would make an extension blow up or take quadratic time are parsed without it.
    const bool skipTables = extensionNames.contains(QStringLiteral("table"))
        && (tableWouldExplode(text) || tableRowsWouldBeSlow(text));
    const bool skipAutolinks = extensionNames.contains(QStringLiteral("autolink")) && autolinksWouldBeSlow(text);

    cmark_node *document = nullptr;
    Converter converter(map);
    {
        // Exactly the GFM extensions run side by side; any other set alone, with the tables as
        // cmark-gfm keeps them.
        QStringList attached;
        for (const QString &name : extensionNames) {
            if (!(skipTables && name == QStringLiteral("table")) && !(skipAutolinks && name == QStringLiteral("autolink"))
                && !attached.contains(name))
                attached.append(name);
        }
        const bool sideBySide = extensions().sideBySide && attached.size() == extensions().gfmNames.size()
                                && std::all_of(attached.cbegin(), attached.cend(), [](const QString &name) {
                                       return extensions().gfmNames.contains(name);
                                   });
        std::shared_lock shared(parserLock(), std::defer_lock);
        std::unique_lock alone(parserLock(), std::defer_lock);
        struct Restore {
            bool active = false;
            ~Restore()
            {
                if (!active)
                    return;
                extensions().setCharacters(true);
                parsesAlone = false;
            }
        } restore;
        if (sideBySide) {
            shared.lock();
        } else {
            alone.lock();
            if (charactersKept) {
                extensions().setCharacters(false);
                parsesAlone = true;
                restore.active = true;
            }
        }
        int options = CMARK_OPT_SOURCEPOS;
        if (footnotes)
            options |= CMARK_OPT_FOOTNOTES;
        cmark_parser *parser = cmark_parser_new(options);
        if (!parser)
            return empty;
        for (const QString &name : extensionNames) {
            if ((skipTables && name == QStringLiteral("table")) || (skipAutolinks && name == QStringLiteral("autolink")))
                continue;
            const QByteArray utf8 = name.toUtf8();
            if (cmark_syntax_extension *extension = cmark_find_syntax_extension(utf8.constData()))
                cmark_parser_attach_syntax_extension(parser, extension);
        }
        cmark_parser_feed(parser, map.bytes(), size_t(map.utf8Length()));
        std::vector<std::pair<QString, QString>> references;
        int endLine = 0;
        int endColumn = 0;
        if (std::string_view(map.bytes(), size_t(map.utf8Length())).find("]:") != std::string_view::npos) {
            // Definitions are taken from a paragraph when it closes: a blank line closes the
            // last one before finishing (a complete last line first). The ends the blank line
            // moves are put back at conversion.
            const qsizetype length = map.utf8Length();
            if (length > 0 && map.bytes()[length - 1] != '\n' && map.bytes()[length - 1] != '\r')
                cmark_parser_feed(parser, "\n", 1);
            if (parser->current && cmark_node_get_type(parser->current) == CMARK_NODE_PARAGRAPH) {
                endLine = parser->line_number;
                endColumn = int(parser->last_line_length);
                cmark_parser_feed(parser, "\r\n", 2); // "\n" alone would end a line left open by "\r"
            }
            references = takeReferences(parser);
        }
        document = cmark_parser_finish(parser);
        cmark_parser_free(parser);
        converter.setReferences(&text, std::move(references), std::max<qsizetype>(text.size(), 100'000));
        if (endLine > 0)
            converter.setEnd(endLine, endColumn);
    }
    if (!document)
        return empty;

    MarkdownNode root = converter.convert(document, nullptr);
    cmark_node_free(document);

    repairAutolinkRanges(root, text);
    return root;
}

// Taken over from cmark-gfm (see parserLock): nothing to do for a parser that runs side by side,
// whose characters are in the tables for good.
extern "C" void cmark_manage_extensions_special_characters(cmark_parser *parser, int add)
{
    callsTakenOver = true;
    if (!charactersKept || parsesAlone) {
        if (const ManageCharacters manage = libraryManage())
            manage(parser, add);
    }
}
