/*
 * Turns the raw text of a diagram label into display text by stripping its wrappers and then
 * replacing markup.
 */
#include "MermaidReading/MermaidFlowchart.h"

#include "Platform/TextTrim.h"

namespace MermaidFlowchart {

QString clean(QStringView text)
{
    QString result = trimmed(text);
    // A lone quote both starts and ends the text; the size check leaves it alone.
    if (result.size() > 1 && result.startsWith(u'"') && result.endsWith(u'"'))
        result = result.mid(1, result.size() - 2);
    if (result.size() > 1 && result.startsWith(u'`') && result.endsWith(u'`'))
        result = result.mid(1, result.size() - 2);
    for (const QString &lineBreak : {u"<br/>"_qs, u"<br />"_qs, u"<br>"_qs, u"<BR>"_qs, u"\\n"_qs})
        result.replace(lineBreak, u"\n"_qs);
    result.remove(u"**"_qs);
    // Decoded after the stripping, so quotes written as entities stay in the label.
    result.replace(u"&quot;"_qs, u"\""_qs);
    result.replace(u"#quot;"_qs, u"\""_qs);
    return result;
}

} // namespace MermaidFlowchart
