#pragma once

#include <hb-ot.h>
#include <hb.h>

#include <QRawFont>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <vector>

// The math font and what the layout reads from its MATH table, all in font units. Read-only after
// loading, so one instance serves every thread; drawing fonts are made per thread.
class MathFont
{
public:
    struct Extents {
        int left = 0, right = 0; // ink, from the origin
        int height = 0, depth = 0; // above and below the baseline
    };
    struct Variant {
        hb_codepoint_t glyph = 0;
        int advance = 0; // height+depth for vertical variants, width for horizontal ones
    };
    struct Part {
        hb_codepoint_t glyph = 0;
        int startConnector = 0, endConnector = 0, fullAdvance = 0;
        bool extender = false;
    };

    // The font at `path`, or nothing when the file is missing or has no MATH table.
    static std::shared_ptr<const MathFont> load(const QString &path);
    // The bundled Latin Modern Math, loaded once; null when the bundle lacks it.
    static std::shared_ptr<const MathFont> shared();
    // Where the bundled font is: the first resource folder that has it; empty when none has.
    static QString bundledPath();

    ~MathFont();
    MathFont(const MathFont &) = delete;
    MathFont &operator=(const MathFont &) = delete;

    int unitsPerEm() const { return m_upem; }
    int constant(hb_ot_math_constant_t which) const { return m_constants[which]; }
    // The glyph for a character; `scriptLevel` 1 or 2 picks the font's script alternates.
    hb_codepoint_t glyph(char32_t character, int scriptLevel = 0) const;
    int advance(hb_codepoint_t glyph) const;
    Extents extents(hb_codepoint_t glyph) const;
    int italicCorrection(hb_codepoint_t glyph) const;
    // The top-accent attachment, or half the advance when the font gives none.
    int topAccentAttachment(hb_codepoint_t glyph) const;
    int kerning(hb_codepoint_t glyph, hb_ot_math_kern_t corner, int height) const;
    std::vector<Variant> variants(hb_codepoint_t glyph, bool vertical) const;
    std::vector<Part> assembly(hb_codepoint_t glyph, bool vertical, int *italic = nullptr) const;
    int minConnectorOverlap(bool vertical) const;

    // A drawing font at `pixelSize` for the calling thread.
    QRawFont rawFont(double pixelSize) const;
    const QString &path() const { return m_path; }

private:
    MathFont() = default;

    QString m_path;
    QByteArray m_data;
    hb_blob_t *m_blob = nullptr;
    hb_face_t *m_face = nullptr;
    hb_font_t *m_font = nullptr;
    int m_upem = 1000;
    int m_constants[HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT + 1] = {};
    // Shaping and CFF outlines are slow next to a layout; answers are kept (guarded, any thread).
    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::uint64_t, hb_codepoint_t> m_glyphs;
    mutable std::unordered_map<hb_codepoint_t, Extents> m_extents;
};
