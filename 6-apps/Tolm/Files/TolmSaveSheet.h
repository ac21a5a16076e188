#pragma once
#include "Tolm/Files/TolmDocumentController.h"

#include <QString>
#include <optional>

class TolmDocumentObject;
class QWidget;

// Bends saving so that a document saved as Markdown gets ".md" and one saved as plain text
// ".txt"; an untitled document's save panel opens in the new-document format unless a type was
// just chosen from a name typed in the title bar; and a name ending in ".txt" confirmed while
// Markdown is chosen is saved as the same name with ".md". The save panel and the document's
// save road call these directly.
namespace TolmSaveSheet {

// Dynamic property of a document: the type set by the title bar's first save stays for the next
// save panel (which removes the mark).
inline constexpr const char *keepsChosenTypeKey = "tolm.keepsChosenType";

// "md" for the Markdown type, "txt" for plain text, none for any other.
std::optional<QString> fileExtension(const QString &type);
// A ".txt" name (any case) confirmed with Markdown chosen becomes the same name with ".md";
// every other name stays.
QString correctedFilename(const QString &name, const std::optional<QString> &chosenType);
// At the start of an untitled document's save panel: a kept type stays (once); otherwise the
// document takes the new-document format's type.
void adoptDefaultFormat(TolmDocumentObject &document);
// Where an ordinary save of `document` as `type` to `path` writes: the corrected name in the same
// folder when it differs, nothing is there yet and the folder is writable; else `path`. A save
// over the document's own file keeps its name.
QString destination(const TolmDocumentObject &document, const QString &path, const QString &type);
// Whether to save the edits of the document called `name` before it closes, asked over `window`:
// Save / Don't Save / Cancel, Save with an ellipsis when a save panel may follow.
TolmDocumentController::CloseAnswer askToSaveChanges(QWidget *window, const QString &name, bool panelMayFollow);

}
