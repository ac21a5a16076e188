#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QWidget;

// A small sheet for editing a formula's or a diagram's source above a live preview. "Done" hands
// the edited text, trimmed, to the caller when it is not empty and differs from the text the sheet
// opened with; "Cancel" hands nothing.
namespace MathSheet {

using Preview = std::function<std::optional<QImage>(const QString &text)>;

class Sheet : public QDialog
{
    Q_OBJECT

public:
    Sheet(const QString &latex, Preview render, QWidget *window, const QString &title, const QString &info,
          std::function<void(const QString &)> then);

    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *preview() const { return m_preview; }
    // Asks for the picture of the field's text again: a renderer that draws in the background
    // answers none until its picture has arrived.
    void redraw();
    // Takes the page's ground and ink (a palette's Base and Text), which the preview's pictures are
    // drawn for: a diagram drawn for a dark page is shown on a dark sheet.
    void takeAppearance(const QPalette &page);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int minimumWidth = 360;
    static constexpr int minimumPreviewHeight = 82;
    // The largest preview the screen leaves room for.
    QSize previewRoom() const;
    void updatePreview();
    void ended(int result);

    QString m_latex;
    Preview m_render;
    std::function<void(const QString &)> m_then;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_preview = nullptr;
};

// Opens the sheet on `window` (window-modal), or application-modal without one; `then` runs later,
// at most once. The sheet deletes itself when it closes.
Sheet *present(const QString &latex, Preview render, QWidget *window, const QString &title, const QString &info,
               std::function<void(const QString &)> then);

} // namespace MathSheet
