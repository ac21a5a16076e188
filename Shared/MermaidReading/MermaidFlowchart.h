#pragma once

#include <QString>
#include <QStringView>

// Flowchart reading. For now only the label cleaning that every diagram reader shares.
namespace MermaidFlowchart {

// Trims; strips one pair of surrounding double quotes, then one pair of backticks; turns
// "<br/>", "<br />", "<br>", "<BR>" and a backslash-n into line feeds; removes "**"; turns
// "&quot;" and "#quot;" into double quotes. Not trimmed again afterwards.
QString clean(QStringView text);

} // namespace MermaidFlowchart
