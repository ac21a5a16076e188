/*
 * Resolves the written path to a file, probes it, and shows either the decoded picture, painted by
 * the widget itself, or a placeholder made of child widgets. The constructor builds the
 * placeholder once, and rebuild() then chooses between the two. Whether m_picture is null is the
 * one state that sizes and painting go by. The file's access is probed afresh in each blocked()
 * call, not remembered.
 */
#include "Tolm/Reading/TolmInlineImage.h"

#include "Tolm/Files/TolmFileProbe.h"
#include "Tolm/Files/TolmFolderAccess.h"

#include "MarkdownReading/EmbeddedPicture.h"
#include "Themes/PlatformFonts.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>

namespace {

QColor imageWithAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The dashed, rounded edge around the placeholder.
class PlaceholderFrame : public QFrame
{
public:
    PlaceholderFrame(QColor edge, QWidget *parent) : QFrame(parent), m_edge(edge) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_edge, 1);
        // Dash lengths count in pen widths, here 3 points drawn and 3 left out.
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

private:
    QColor m_edge;
};

} // namespace

TolmInlineImage::TolmInlineImage(const QString &path, const QString &alt, TolmTheme theme,
                                 std::optional<QString> base, TolmFolderAccess &access, QWidget *parent)
    : QWidget(parent), m_path(path), m_alt(alt), m_theme(theme), m_base(std::move(base)), m_access(&access)
{
    const OrvelWritingPalette palette = theme.palette();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new PlaceholderFrame(imageWithAlpha(palette.ink, 0.2), this);
    auto *column = new QVBoxLayout(m_placeholder);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    m_label = new QLabel(m_placeholder);
    m_label->setFont(PlatformFonts::systemFont(12));
    m_label->setWordWrap(true);
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, palette.secondary);
    m_label->setPalette(labelPalette);
    column->addWidget(m_label, 0, Qt::AlignLeading);
    m_button = new QPushButton(m_placeholder);
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(PlatformFonts::systemFont(12));
    m_button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                                .arg(palette.accent.name(QColor::HexArgb)));
    column->addWidget(m_button, 0, Qt::AlignLeading);
    row->addWidget(m_placeholder, 0, Qt::AlignLeading | Qt::AlignTop);
    // Takes up the spare width, so the placeholder stays at the leading edge instead of filling
    // the column.
    row->addStretch(1);

    connect(m_button, &QPushButton::clicked, this, [this] {
        // Asked again at the click: if the file is no longer refused, nothing opens. The pointer
        // test covers an access object destroyed before this view.
        if (const auto url = blocked(); url && m_access)
            m_access->showFolder(Paths::deletingLastPathComponent(url->toLocalFile()));
    });
    // Comes last because it writes to the label and the button made above.
    rebuild();
}

std::optional<QString> TolmInlineImage::resolve(const QString &path, const std::optional<QString> &base)
{
    // When strict decoding gives nothing, the path is used as written. "a%20b.png" becomes "a
    // b.png".
    const QString decoded = Files::percentDecodedStrict(path).value_or(path);
    // Tested before the base is applied, or a web address would be joined to the folder like a
    // relative path.
    if (decoded.startsWith(u"http"))
        return std::nullopt;
    if (decoded.startsWith(u'/'))
        return decoded;
    // With base "/docs", "img/a.png" becomes "/docs/img/a.png". Without a base a relative path
    // names no file.
    if (base)
        return Paths::appendingPathComponent(*base, decoded);
    return std::nullopt;
}

std::optional<QUrl> TolmInlineImage::blocked() const
{
    const std::optional<QString> path = resolved();
    if (!path)
        return std::nullopt;
    const int error = TolmFileProbe::probe(*path).error;
    // A missing file fails with another error and gives none here, so its placeholder has neither
    // a reason nor a button.
    if (error == EPERM || error == EACCES)
        return QUrl::fromLocalFile(*path);
    return std::nullopt;
}

QString TolmInlineImage::placeholderLabel() const
{
    // One arg() call fills both places at once, so a "%2" inside the picture's text is not
    // replaced in turn.
    return m_alt.isEmpty() ? m_path : QStringLiteral("%1 (%2)").arg(m_alt, m_path);
}

QPushButton *TolmInlineImage::accessButton() const
{
    // isHidden() and not isVisible(), which is also false while the window itself is not shown
    // yet.
    return m_button->isHidden() ? nullptr : m_button;
}

void TolmInlineImage::rebuild()
{
    // Cleared first, so every way of failing below leaves a null picture, which means the
    // placeholder.
    m_picture = QImage();
    const std::optional<QString> path = resolved();
    // Only regular files are read, at every depth of an SVG: a FIFO or a device would block the
    // window.
    if (path && TolmFileProbe::probe(*path).regularFile)
        m_picture = EmbeddedPicture::image(*path).value_or(QImage());
    if (showsPicture()) {
        m_placeholder->hide();
    } else {
        const std::optional<QUrl> refused = blocked();
        // Tolm cannot change Unix permissions: it says why and offers the folder.
        if (refused) {
            const QString folder = Paths::deletingLastPathComponent(refused->toLocalFile());
            m_label->setText(placeholderLabel() + u'\n' + TolmFolderAccess::message(folder));
            m_button->setText(TolmFolderAccess::showFolderTitle());
        } else {
            m_label->setText(placeholderLabel());
        }
        m_button->setVisible(refused.has_value());
        m_placeholder->show();
    }
    // Picture and placeholder have different sizes, so the layout has to ask again.
    updateGeometry();
    update();
}

QRect TolmInlineImage::pictureRect(int width) const
{
    if (m_picture.isNull() || m_picture.width() <= 0)
        return {};
    const double natural = m_picture.width();
    const double drawn = std::min<double>(width, natural);
    // Pictures shrink but do not grow: 800 by 600 in a column of 400 is drawn 400 by 300, while
    // one 200 wide stays at 200.
    const double height = m_picture.height() * drawn / natural;
    return QRect(0, 0, int(std::lround(drawn)), int(std::lround(height)));
}

int TolmInlineImage::heightForWidth(int width) const
{
    if (showsPicture())
        return pictureRect(width).height();
    // A label that wraps needs the height of its lines at the width the placeholder gets.
    const int placeholderWidth = std::min(width, m_placeholder->sizeHint().width());
    // The hint's height is the least; a narrow column wraps the label into more lines and needs
    // more.
    return std::max(m_placeholder->sizeHint().height(), m_placeholder->heightForWidth(placeholderWidth));
}

QSize TolmInlineImage::sizeHint() const
{
    if (showsPicture())
        return m_picture.size();
    return m_placeholder->sizeHint();
}

QSize TolmInlineImage::minimumSizeHint() const
{
    // A zero minimum lets a wide picture shrink with the column instead of forcing it wider; the
    // placeholder keeps the minimum of its layout.
    return showsPicture() ? QSize(0, 0) : QWidget::minimumSizeHint();
}

void TolmInlineImage::paintEvent(QPaintEvent *)
{
    if (!showsPicture())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = pictureRect(width());
    // In a right-to-left layout the picture keeps to the right: 200 wide in 500 starts at 300.
    painter.drawImage(QRect(isRightToLeft() ? width() - target.width() : 0, 0, target.width(), target.height()),
                      m_picture);
}
