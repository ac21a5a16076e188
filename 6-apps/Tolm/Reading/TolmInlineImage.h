#pragma once

#include "Tolm/Preferences/TolmTheme.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QFrame;
class TolmFolderAccess;

// A picture block of the reading page: the picture from the path written in the document, at
// its own width or the column's, whichever is smaller; otherwise a dashed placeholder with the
// picture's text and, when the system refuses to open the file, why, with a button that shows its
// folder in the file manager. Main thread.
class TolmInlineImage : public QWidget
{
    Q_OBJECT

public:
    // `base` is the document's folder; none for a document never saved.
    TolmInlineImage(const QString &path, const QString &alt, TolmTheme theme, std::optional<QString> base,
                    TolmFolderAccess &access, QWidget *parent = nullptr);

    // The file a picture's path names: decoded, web addresses left out, relative paths under `base`.
    static std::optional<QString> resolve(const QString &path, const std::optional<QString> &base);
    std::optional<QString> resolved() const { return resolve(m_path, m_base); }
    // The file URL of a picture the system refuses to open (EPERM, EACCES).
    std::optional<QUrl> blocked() const;

    bool showsPicture() const { return !m_picture.isNull(); }
    QString placeholderLabel() const;
    // The button that shows a refused picture's folder, or none when the placeholder has none.
    QPushButton *accessButton() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The picture's drawn rectangle for a column width (empty without a picture).
    QRect pictureRect(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QString m_path;
    QString m_alt;
    TolmTheme m_theme;
    std::optional<QString> m_base;
    QPointer<TolmFolderAccess> m_access;

    QImage m_picture;
    QFrame *m_placeholder = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_button = nullptr;
};
