/*
 * Measures diagram text in the bundled sans face and lets a thread swap in another measurer.
 * MermaidFont::qFont scales a point size to a device's dpi, and the system measurer runs it
 * against a tiny 72-dpi image, so widths and heights come out in scene units. current() looks at a
 * thread-local pointer that Scope objects set and put back, and falls back to the system measurer
 * when it is null.
 */
#include "MermaidReading/MermaidFont.h"

#include "Platform/Resources.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>

#include <cmath>
#include <mutex>

namespace {

constexpr double metresPerInch = 0.0254;

// A 1 x 1 image at 72 dpi: fonts resolved against it measure one point as one unit. Only read
// after it is made, so every thread may measure against it.
const QImage &seventyTwoDpiDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 / 0.0254 is 2834.6, stored as 2835 dots per metre, which Qt reads back as 72 dpi.
        const int dotsPerMetre = int(std::lround(72.0 / metresPerInch));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return device;
}

QString registerBundledFaces()
{
    QString family;
    // Both files are registered so that the bold weight has its own face, but the first one that
    // yields a family supplies the name. A file that fails to load has no families and leaves the
    // name as it was.
    for (const char *file : {"Fonts/DejaVuSans.ttf", "Fonts/DejaVuSans-Bold.ttf"}) {
        const QString path = Resources::path(QString::fromLatin1(file));
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty())
            family = families.first();
    }
    return family.isEmpty() ? QStringLiteral("DejaVu Sans") : family;
}

class SystemMeasurer final : public MermaidMeasurer
{
public:
    MermaidFontMetrics metrics(const MermaidFont &font) const override
    {
        const QImage &device = seventyTwoDpiDevice();
        const QFontMetricsF metrics(font.qFont(&device), &device);
        // Qt gives the descent as a positive distance; the sign is turned here because
        // lineHeight() subtracts the descender.
        return {metrics.ascent(), -metrics.descent(), metrics.leading()};
    }

    double width(QStringView line, const MermaidFont &font) const override
    {
        if (line.isEmpty())
            return 0;
        const QImage &device = seventyTwoDpiDevice();
        const QFontMetricsF metrics(font.qFont(&device), &device);
        return metrics.horizontalAdvance(line.toString());
    }
};

thread_local const MermaidMeasurer *currentMeasurer = nullptr;

} // namespace

QString MermaidFont::family()
{
    // Registration goes through the font database's own lock; once is enough for every thread.
    static std::once_flag once;
    static QString name;
    std::call_once(once, [] { name = registerBundledFaces(); });
    return name;
}

QFont MermaidFont::qFont(const QPaintDevice *device) const
{
    QFont font(family());
    // Qt turns points into pixels through the device's dpi; undo that so one point is one unit.
    const int dpi = device ? device->logicalDpiY() : 72;
    // Qt accepts only point sizes above zero, so zero, negative, NaN and infinite sizes all become
    // 0.01.
    const double size = std::isfinite(pointSize) && pointSize > 0.01 ? pointSize : 0.01;
    // At 96 dpi, 13 becomes 9.75 points, which Qt turns back into 9.75 * 96 / 72 = 13 pixels.
    font.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 72));
    font.setWeight(semibold ? QFont::Bold : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

double MermaidFontMetrics::lineHeight() const
{
    return std::ceil(ascender - descender + leading) + 2;
}

const MermaidMeasurer &MermaidMeasurer::system()
{
    static const SystemMeasurer measurer;
    return measurer;
}

const MermaidMeasurer &MermaidMeasurer::current()
{
    return currentMeasurer ? *currentMeasurer : system();
}

MermaidMeasurer::Scope::Scope(const MermaidMeasurer &measurer)
    : m_previous(currentMeasurer)
{
    // Only the address is kept, so the measurer must outlive the Scope. Scopes must end in the
    // reverse order of their making, on the thread that made them, or the pointer put back is the
    // wrong one.
    currentMeasurer = &measurer;
}

MermaidMeasurer::Scope::~Scope()
{
    currentMeasurer = m_previous;
}
