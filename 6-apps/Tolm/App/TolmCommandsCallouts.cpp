// Apart from the command table: the reading model's attribute types must not meet the editor's.
#include "Tolm/App/TolmCommands.h"

#include "MarkdownReading/MarkdownRenderer.h"

QList<std::pair<QString, QString>> TolmCommands::calloutKinds()
{
    QList<std::pair<QString, QString>> kinds;
    for (const MarkdownRenderer::CalloutKind &kind : MarkdownRenderer::CalloutKind::allCases())
        kinds.append({kind.rawValue(), kind.title()});
    return kinds;
}
