/*
 * Turns stored text attributes into the formats and per-character facts that the line breaking
 * works from. An attribute set becomes a run style, which is cached by set id and shared between
 * sets that draw alike. Realizing a stretch of text then walks its attribute runs and emits
 * visible formats, formats that cancel the width of hidden characters, and anchors with a chosen
 * width. Styles, fonts and hidden formats are made on first use and refer to each other by plain
 * pointer, so they have to stay put while a style or a realized block is in use.
 */
#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include "Platform/CharacterClass.h"

// What a run of attributes becomes for the text engine: fonts, formats, hidden markers taking
// no room and anchors reserving theirs.

EditorLayoutManager::FontInfo &EditorLayoutManager::fontInfo(const QFont &font) const
{
    // The slot is a reference into the map, so a missing font is created in place. The entry lives
    // on the heap because run styles keep pointers to it, and its address doubles as the font's
    // identity when styles are compared.
    FontInfo *&info = m_fonts[font];
    if (!info)
        info = new FontInfo(font);
    return *info;
}

const EditorLayoutManager::RunStyle &EditorLayoutManager::styleFor(AttributeStore::SetId set) const
{
    if (!m_store) {
        if (!m_unstyled)
            m_unstyled = makeStyle([](const QString &) { return nullptr; });
        return *m_unstyled;
    }
    // Set ids hold only for one generation of the store. Clearing drops pointers, not styles:
    // those stay in m_styles, where sharedStyle finds them again if the new sets draw the same.
    if (m_styleGeneration != m_store->generation()) {
        m_styleGeneration = m_store->generation();
        m_styleCache.clear();
    }
    // The cache is indexed by set id and a null slot means not made yet: with 3 slots, set 5 grows
    // it to 6.
    if (m_styleCache.size() <= set)
        m_styleCache.resize(std::size_t(set) + 1, nullptr);
    const RunStyle *&style = m_styleCache[set];
    if (!style)
        style = &sharedStyle(makeStyle([&](const QString &key) { return m_store->attributeOf(set, key); }));
    return *style;
}

const EditorLayoutManager::RunStyle &EditorLayoutManager::sharedStyle(std::unique_ptr<RunStyle> style) const
{
    // Sets that differ only in what is not drawn from here (a link's address, a footnote's
    // label) are many in a long text: they share one style, and one format.
    const auto [first, last] = m_stylesByHash.equal_range(style->hash);
    // An equal hash only narrows the search; sameAs decides, so a collision costs a comparison and
    // never merges two styles.
    for (auto it = first; it != last; ++it) {
        if (it->second->sameAs(*style))
            return *it->second;
    }
    // The pointer and the hash are read before the move empties `style`. m_styles owns the object,
    // the hash map only refers to it.
    const RunStyle *kept = style.get();
    m_stylesByHash.emplace(style->hash, kept);
    m_styles.push_back(std::move(style));
    return *kept;
}

// Only a block image with a reserved width gets any width; another object gets 0. Ascent and
// descent still come from the font at that position, or the default font past the store's end.
void EditorLayoutManager::resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &)
{
    const qsizetype at = posInDocument;
    const QFont font = m_store && at < m_store->length() ? m_store->font(at).value_or(defaultFont()) : defaultFont();
    const QFontMetricsF metrics(font);
    const std::optional<double> reserved =
        m_store && at < m_store->length() && m_store->has(Key::varneBlockImage, at)
            ? EditorMarkerLayoutDelegate::reservedWidth(*m_store, at)
            : std::nullopt;
    item.setWidth(reserved.value_or(0));
    item.setAscent(metrics.ascent());
    item.setDescent(metrics.descent());
}

std::unique_ptr<EditorLayoutManager::RunStyle>
EditorLayoutManager::makeStyle(const std::function<const QVariant *(const QString &)> &attribute) const
{
    auto style = std::make_unique<RunStyle>();
    const std::optional<QFont> font = valueOf<QFont>(attribute(AttributeKey::font));
    style->hasFont = font.has_value();
    style->font = &fontInfo(font.value_or(defaultFont()));
    auto has = [&](const QString &key) { return attribute(key) != nullptr; };
    style->hidden = has(Key::varneHiddenMarker);
    style->folded = has(EditorMarkerLayoutDelegate::foldedBodyKey);
    style->footnoteReference = has(Key::varneFootnoteReferenceGlyph);
    style->anchorKeys = style->footnoteReference || has(Key::varneNotesSummary) || has(Key::varneEmptyBlockAnchor)
        || has(Key::varneTableCellPad) || has(Key::varneBlockImage);
    // True whenever the two indents differ, in either direction. It makes a hidden first character
    // of the block an anchor in realize.
    if (const std::optional<ParagraphStyle> paragraph = valueOf<ParagraphStyle>(attribute(AttributeKey::paragraphStyle)))
        style->hangingIndent = !(paragraph->firstLineHeadIndent == paragraph->headIndent);
    // The hash has to cover what sameAs compares, or equal styles would land apart and not be
    // shared. The numbers 1 to 5 mixed in below tell the optional properties apart.
    std::size_t hash = qHashMulti(0, style->font, style->hasFont, style->hidden, style->folded,
                                  style->footnoteReference, style->anchorKeys, style->hangingIndent);

    QTextCharFormat &format = style->format;
    // Writes every font property, so nothing is inherited from the layout's own font. It has to
    // come before the strike-out and letter spacing below, which it would otherwise overwrite.
    format.setFont(style->font->font, QTextCharFormat::FontPropertiesAll);
    if (const std::optional<QColor> colour = valueOf<QColor>(attribute(AttributeKey::foregroundColor))) {
        format.setForeground(*colour);
        hash = qHashMulti(hash, 1, quint64(colour->rgba64()));
    }
    const int underline = int(numberOf(attribute(AttributeKey::underlineStyle)).value_or(0));
    const bool wavy = has(TextAttributeKey::wavyUnderline);
    // A wavy underline takes precedence: the plain one and its colour are then left out of both
    // the format and the hash.
    if (underline != 0 && !wavy) {
        format.setUnderlineStyle(underlineStyleFor(underline));
        hash = qHashMulti(hash, 2, underline);
        if (const std::optional<QColor> colour = valueOf<QColor>(attribute(AttributeKey::underlineColor))) {
            format.setUnderlineColor(*colour);
            hash = qHashMulti(hash, 3, quint64(colour->rgba64()));
        }
    }
    if (numberOf(attribute(AttributeKey::strikethroughStyle)).value_or(0) != 0) {
        format.setFontStrikeOut(true);
        hash = qHashMulti(hash, 4);
    }
    if (const std::optional<double> kern = numberOf(attribute(AttributeKey::kern)); kern && *kern != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(*kern);
        hash = qHashMulti(hash, 5, *kern);
    }
    style->hash = hash;
    return style;
}

// Formats are kept per font and exact spacing, so repeated markers such as a row of asterisks
// reuse one. The spacing is set after the font, whose own spacing would replace it.
QTextCharFormat EditorLayoutManager::hiddenFormat(FontInfo &info, double spacing) const
{
    auto it = info.hiddenFormats.constFind(spacing);
    if (it != info.hiddenFormats.constEnd())
        return *it;
    QTextCharFormat format;
    format.setFont(info.hiddenFont, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QColor(Qt::transparent));
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(spacing);
    info.hiddenFormats.insert(spacing, format);
    return format;
}

Glyph EditorLayoutManager::glyphKind(qsizetype i) const
{
    // Positions outside the store count as ordinary glyphs, so callers may ask about the end of
    // the text.
    if (!m_store || i < 0 || i >= m_store->length())
        return Glyph::normal;
    const QChar c = characterAt(i);
    if (isLineEnd(c) && m_store->has(EditorMarkerLayoutDelegate::foldedBodyKey, i))
        return Glyph::normal; // a folded body's line ends keep their glyphs
    const bool startsLine = i == 0 || isLineEnd(characterAt(i - 1));
    return m_delegate.glyph(*m_store, i, startsLine);
}

// Ranges in the result are relative to `text`, while the store is asked at blockPosition + offset.
// A non-zero offset means a later piece of a long paragraph.
EditorLayoutManager::Realized EditorLayoutManager::realize(qsizetype blockPosition, qsizetype offset,
                                                           const QString &text, bool endsBlock) const
{
    Realized r;
    const qsizetype position = blockPosition + offset;
    const int length = int(text.size());
    const qsizetype storeLength = m_store ? m_store->length() : 0;
    const bool hides = m_delegate.hidesMarkers();
    r.visible.assign(std::size_t(length), 0);

    auto addRun = [&](const RunStyle &style, int start, int end) {
        const bool hidden = hides && style.hidden;
        // Folded text collapses even when markers are shown; hidden markers collapse only while
        // the delegate hides them.
        if (!style.folded && !hidden) {
            r.formats.append({start, end - start, style.format});
            r.heights.push_back({start, end, style.font});
            std::fill(r.visible.begin() + start, r.visible.begin() + end, 1);
            if (!r.hasVisibleTab && QStringView(text).sliced(start, end - start).contains(u'\t'))
                r.hasVisibleTab = true;
            return;
        }
        r.hasFootnoteReference = r.hasFootnoteReference || (hidden && style.footnoteReference);
        // Runs of null glyphs of one advance share a format.
        int groupStart = -1;
        double groupSpacing = 0;
        auto flush = [&](int at) {
            if (groupStart >= 0)
                r.formats.append({groupStart, at - groupStart, hiddenFormat(*style.font, groupSpacing)});
            groupStart = -1;
        };
        for (int i = start; i < end;) {
            const char32_t c = CharacterClass::codePointAt(text, i);
            // A character outside the basic plane takes two code units, which must share one
            // format; at the run's end it is cut to what is left.
            const int n = (c > 0xFFFF && i + 1 < end) ? 2 : 1;
            const bool anchor = !style.folded && (style.anchorKeys || (offset + i == 0 && style.hangingIndent));
            if (anchor) {
                flush(i);
                const std::optional<double> reserved =
                    position + i < storeLength ? EditorMarkerLayoutDelegate::reservedWidth(*m_store, position + i)
                                               : std::nullopt;
                // Letter spacing is added to the glyph's own advance, so that is subtracted first:
                // 120 reserved for a glyph 8 wide gives 112, and no reservation gives -8, a width
                // of 0. Either way the character counts as visible, but only a reservation lets
                // its font set the line height.
                const double natural = c == u'\t' ? 0 : style.font->advance(c);
                r.formats.append({i, n, hiddenFormat(*style.font, reserved.value_or(0) - natural)});
                if (reserved)
                    r.heights.push_back({i, i + n, style.font});
                std::fill(r.visible.begin() + i, r.visible.begin() + i + n, 1);
                i += n;
                continue;
            }
            if (c == u'\t') {
                // Tabs are sized by tab stops, not advances: the block's stops are made tiny.
                flush(i);
                // layOutText shrinks the tab stops only if no visible tab shares the text, since
                // the stop distance applies to the whole layout.
                r.hasHiddenTab = true;
                r.formats.append({i, 1, hiddenFormat(*style.font, 0)});
                ++i;
                continue;
            }
            // A glyph 7.5 wide gets -7.5 and so takes no room. Neighbours with the same advance
            // extend the group; a different one closes it and starts another.
            const double spacing = -style.font->advance(c);
            if (groupStart >= 0 && spacing != groupSpacing)
                flush(i);
            if (groupStart < 0) {
                groupStart = i;
                groupSpacing = spacing;
            }
            i += n;
        }
        // The last group is still open when the loop ends and would otherwise get no format.
        flush(end);
    };

    qsizetype covered = position;
    if (m_store && position < storeLength && length > 0) {
        m_store->enumerateSets({position, length}, [&](AttributeStore::SetId set, TextRange range) {
            addRun(styleFor(set), int(range.location - position), int(range.end() - position));
            covered = range.end();
            return true;
        });
    }
    // Text reaching past what the store covered still needs formats. If 10 characters start at 100
    // and coverage ends at 106, characters 6 to 10 take set 0's style; without a store, that is
    // the whole text.
    if (covered < position + length)
        addRun(styleFor(0), int(covered - position), length);

    // The paragraph's style is its first character's.
    if (m_store && blockPosition < storeLength)
        r.style = m_store->paragraphStyle(blockPosition).value_or(ParagraphStyle{});
    else if (m_trailingStyle && length == 0 && offset == 0)
        r.style = *m_trailingStyle;
    if (!endsBlock)
        return r; // its last line is not the paragraph's

    // The line end: a line feed that is a glyph of its own, or the end of the text.
    const qsizetype lineEnd = position + length;
    if (lineEnd < storeLength) {
        const Glyph kind = glyphKind(lineEnd);
        const std::optional<QFont> font = m_store->font(lineEnd);
        // A null line end leaves lineEndFont unset, so a line whose other glyphs are hidden too
        // gets no height in lineOf. An anchor adds height only if it has a font of its own.
        r.lineEndVisible = kind != Glyph::null;
        if (kind == Glyph::normal || (kind == Glyph::anchor && font))
            r.lineEndFont = &fontInfo(font.value_or(defaultFont()));
    } else {
        // At the end of the text the last character's font gives the height, so an empty last line
        // still has room for the caret; an empty store falls back to the default font.
        r.lineEndVisible = true;
        std::optional<QFont> font;
        if (m_store && lineEnd - 1 >= 0 && lineEnd - 1 < storeLength)
            font = m_store->font(lineEnd - 1);
        r.lineEndFont = &fontInfo(font.value_or(defaultFont()));
    }
    return r;
}
