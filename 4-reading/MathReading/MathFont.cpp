/*
 * Opens an OpenType math font through HarfBuzz and answers questions about its glyphs and its MATH
 * table in font units. load() builds the chain of blob, face and font over the file's bytes and
 * copies the MATH constants; the const methods then query that font. Glyph lookups and extents go
 * through two caches that share one mutex, while the other HarfBuzz queries need no lock because
 * the font is immutable by then. rawFont() makes Qt drawing fonts from the same bytes, kept per
 * thread.
 */
#include "MathReading/MathFont.h"

#include "Platform/Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

std::shared_ptr<const MathFont> MathFont::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // From here on an early return is enough to release what was made: the destructor destroys the
    // HarfBuzz objects, and the handles not yet set are null, which HarfBuzz's destroy functions
    // accept.
    std::shared_ptr<MathFont> font(new MathFont);
    font->m_path = path;
    font->m_data = file.readAll();
    // The blob points into m_data without copying it, so m_data must stay unchanged for as long as
    // the blob, face and font live.
    font->m_blob = hb_blob_create(font->m_data.constData(), static_cast<unsigned>(font->m_data.size()),
                                  HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    font->m_face = hb_face_create(font->m_blob, 0);
    if (!hb_ot_math_has_data(font->m_face))
        return nullptr;
    font->m_font = hb_font_create(font->m_face);
    font->m_upem = static_cast<int>(hb_face_get_upem(font->m_face));
    // With the scale equal to the em size, HarfBuzz reports positions in plain font units: in a
    // font of 1000 units per em an advance of 500 comes back as 500. The layout's conversion to
    // points depends on this.
    hb_font_set_scale(font->m_font, font->m_upem, font->m_upem);
    hb_font_make_immutable(font->m_font);
    // The array is indexed by HarfBuzz's own enum and includes its last value, hence the `<=` here
    // and the `+ 1` in the array's size. Percentages come back unscaled.
    for (int c = 0; c <= HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT; ++c)
        font->m_constants[c] = hb_ot_math_get_constant(font->m_font, static_cast<hb_ot_math_constant_t>(c));
    return font;
}

QString MathFont::bundledPath()
{
    // The first bundle folder that carries the font decides, so a bundle without it does not hide one with it.
    for (const QString &folder : Resources::candidateDirectories()) {
        // The name is fixed here; a folder that lacks this file is passed over and the search goes
        // on.
        const QString candidate = folder + QStringLiteral("/MathFonts/latinmodern-math.otf");
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

std::shared_ptr<const MathFont> MathFont::shared()
{
    // The static is initialised once even when several threads arrive together. A failed load is
    // kept as well, so a null answer stays null for the rest of the process.
    static const std::shared_ptr<const MathFont> font = load(bundledPath());
    return font;
}

MathFont::~MathFont()
{
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

hb_codepoint_t MathFont::glyph(char32_t character, int scriptLevel) const
{
    // The low two bits hold the script level and the rest the character, so that one letter has
    // separate entries per level: 'A' (0x41) at level 1 gives 0x105.
    const std::uint64_t key = (std::uint64_t(character) << 2) | std::uint64_t(scriptLevel & 3);
    {
        // The lock covers the lookup but not the shaping below. Two threads may therefore work out
        // the same glyph at once; emplace() keeps the first entry, and both results are equal.
        std::lock_guard lock(m_mutex);
        if (const auto found = m_glyphs.find(key); found != m_glyphs.end())
            return found->second;
    }
    hb_codepoint_t result = 0;
    if (scriptLevel <= 0) {
        hb_font_get_nominal_glyph(m_font, character, &result);
    } else {
        // The script alternates come through shaping with the "ssty" feature.
        hb_buffer_t *buffer = hb_buffer_create();
        const uint32_t text[1] = {uint32_t(character)};
        hb_buffer_add_utf32(buffer, text, 1, 0, 1);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_COMMON);
        // The feature's value chooses the alternate, 1 for script and 2 for scriptscript, and the
        // range 0 to the largest unsigned covers the whole buffer.
        const hb_feature_t feature{HB_TAG('s', 's', 't', 'y'), unsigned(std::min(scriptLevel, 2)), 0, unsigned(-1)};
        hb_shape(m_font, buffer, &feature, 1);
        unsigned count = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
        // Shaping into more than one glyph leaves the result at 0, which callers read as no glyph.
        if (count == 1)
            result = info[0].codepoint;
        hb_buffer_destroy(buffer);
    }
    std::lock_guard lock(m_mutex);
    if (m_glyphs.size() > 100000)
        m_glyphs.clear(); // only a stream of rare characters gets here
    m_glyphs.emplace(key, result);
    return result;
}

int MathFont::advance(hb_codepoint_t glyph) const
{
    return hb_font_get_glyph_h_advance(m_font, glyph);
}

MathFont::Extents MathFont::extents(hb_codepoint_t glyph) const
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_extents.find(glyph); found != m_extents.end())
            return found->second;
    }
    // HarfBuzz gives the top edge and a height that is negative downwards. A bearing of 700 with a
    // height of -900 becomes height 700 and depth 200; ink that ends above the baseline gets a
    // negative depth. When the font has no extents for the glyph, zeros are returned and cached.
    hb_glyph_extents_t e{};
    Extents result;
    if (hb_font_get_glyph_extents(m_font, glyph, &e)) {
        result.left = e.x_bearing;
        result.right = e.x_bearing + e.width;
        result.height = e.y_bearing;
        result.depth = -(e.y_bearing + e.height);
    }
    std::lock_guard lock(m_mutex);
    m_extents.emplace(glyph, result); // at most one entry per glyph of the font
    return result;
}

int MathFont::italicCorrection(hb_codepoint_t glyph) const
{
    return hb_ot_math_get_glyph_italics_correction(m_font, glyph);
}

int MathFont::topAccentAttachment(hb_codepoint_t glyph) const
{
    // HarfBuzz answers half the advance itself when the table has no entry.
    return hb_ot_math_get_glyph_top_accent_attachment(m_font, glyph);
}

int MathFont::kerning(hb_codepoint_t glyph, hb_ot_math_kern_t corner, int height) const
{
    return hb_ot_math_get_glyph_kerning(m_font, glyph, corner, height);
}

std::vector<MathFont::Variant> MathFont::variants(hb_codepoint_t glyph, bool vertical) const
{
    const hb_direction_t direction = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
    hb_ot_math_glyph_variant_t buffer[32];
    std::vector<Variant> result;
    unsigned offset = 0;
    // The variants are read 32 at a time. The total returned says when the last page has been
    // read, and a page with no entries also ends the loop.
    while (true) {
        unsigned count = 32;
        const unsigned total = hb_ot_math_get_glyph_variants(m_font, glyph, direction, offset, &count, buffer);
        for (unsigned i = 0; i < count; ++i)
            result.push_back({buffer[i].glyph, int(buffer[i].advance)});
        offset += count;
        if (count == 0 || offset >= total)
            break;
    }
    return result;
}

std::vector<MathFont::Part> MathFont::assembly(hb_codepoint_t glyph, bool vertical, int *italic) const
{
    const hb_direction_t direction = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
    hb_ot_math_glyph_part_t buffer[16];
    unsigned count = 16;
    hb_position_t italics = 0;
    // When the glyph has no assembly the count comes back as 0 and the result is empty, which the
    // layout takes as a sign to use a plain variant. The buffer takes the first 16 parts.
    hb_ot_math_get_glyph_assembly(m_font, glyph, direction, 0, &count, buffer, &italics);
    if (italic)
        *italic = italics;
    std::vector<Part> parts;
    for (unsigned i = 0; i < count; ++i)
        parts.push_back({buffer[i].glyph, int(buffer[i].start_connector_length), int(buffer[i].end_connector_length),
                         int(buffer[i].full_advance), (buffer[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
    return parts;
}

int MathFont::minConnectorOverlap(bool vertical) const
{
    return hb_ot_math_get_min_connector_overlap(m_font, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR);
}

QRawFont MathFont::rawFont(double pixelSize) const
{
    // QRawFont is not shared across threads; each thread keeps its own per size.
    thread_local QHash<QPair<const void *, qint64>, QRawFont> fonts;
    // Sizes are rounded to 1/64 before the lookup, so that nearly equal sizes share a font: 10 and
    // 10.005 both give 640.
    const auto key = qMakePair(static_cast<const void *>(this), qint64(std::llround(pixelSize * 64)));
    auto found = fonts.find(key);
    if (found == fonts.end()) {
        // Clearing does not disturb fonts handed out earlier, since they are returned by value and
        // QRawFont shares its data by reference count.
        if (fonts.size() > 64)
            fonts.clear();
        found = fonts.insert(key, QRawFont(m_data, pixelSize, QFont::PreferNoHinting));
    }
    return *found;
}
