#pragma once
#include <QAbstractButton>
#include <QString>
#include <functional>
#include <optional>

class QMimeData;
class SpecialCharacterStore;

// One palette entry drawn as a grid cell or a list row, with its hover and pressed fills. The
// panel's view fills every field and rebuilds nothing on hover: it only flips isHovered.
class SpecialCharacterTile : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Style { tile, row };
    // The private type that marks a drag started on one of the palette's own tiles.
    static inline const QString dragType = QStringLiteral("application/x-tolm-special-character");

    struct Content
    {
        QString character;
        QString name;
        std::optional<QString> customName;
        QString codePoints;
        std::optional<QString> label;
        Style style = Style::tile;
        friend bool operator==(const Content &, const Content &) = default;
    };

    explicit SpecialCharacterTile(QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    void setContent(const Content &content);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // Run on a click, told of the pointer entering (true) and leaving (false), and asked to
    // begin a drag of the entry.
    std::function<void()> action;
    std::function<void(bool)> onHover;
    std::function<void()> onDragStart;

    // The background fill for a pressed or hovered tile; transparent otherwise.
    static QColor fill(bool pressed, bool hovered);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void paintGlyph(QPainter &painter, const QRectF &frame) const;

    Content m_content;
    bool m_hovered = false;
    QPoint m_pressPosition;
};

// The drop handling of a tile of a user set: while one of the palette's own tiles is dragged
// over it the set is reordered; text dropped from elsewhere is appended to the set.
struct TileDropDelegate
{
    QString target;
    QString setID;
    SpecialCharacterStore *store = nullptr;
    // The view's record of the entry dragged out of one of its own tiles.
    std::optional<QString> *dragging = nullptr;
    // Whether reorders animate (off when the reduce-motion setting is on); called with the move.
    std::function<void(const std::function<void()> &move)> animated;

    // The formats a tile takes, in order of preference.
    static const QStringList &textFormats();
    // Whether the drag is one of the palette's own drags that is still under way.
    bool isOwnDrag(const QMimeData *data) const;
    static bool offersText(const QMimeData *data);
    Qt::DropAction dropUpdated(const QMimeData *data) const;
    void dropEntered(const QMimeData *data);
    // True when the drop was taken; text is added on the next turn of the main loop.
    bool performDrop(const QMimeData *data);
};
