#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

// Save dialogs that open on the right file format. Types are MIME type names; two names are
// the same type when equal or when the MIME database resolves both to one type.
namespace OrvelKit::SavePanelFormat {

// The type a new, untitled document should be saved as; none at first.
extern std::function<std::optional<QString>()> preferredNewDocumentType;
// The type new documents are created with; none at first (the host names it).
extern std::function<std::optional<QString>()> createdType;

// What a save dialog is opened for.
struct Document {
    std::optional<QString> fileType;
    QString filePath;          // empty while untitled
    QStringList writableTypes; // offered when the dialog is given no types
};

// The offered type to select, if any.
std::optional<QString> typeToOffer(const std::optional<QString> &fileType, bool isUntitled,
                                   const std::optional<QString> &defaultType,
                                   const std::optional<QString> &preferredNew, const QStringList &offered);
// The name with its extension made the type's, unless it already is (in any letter case) or is empty.
QString nameForType(const QString &name, const QString &type);
// The kit's one save dialog: filters for the offered types (the document's writable types when
// none), opened on the chosen format with the name's extension to match.
QFileDialog *makeSaveDialog(QWidget *parent, const Document &document, const QStringList &offered,
                            const QString &fileName);

}
