/*
 * Rewrites carriage returns in a single pass, so "a\r\nb\rc" becomes "a\nb\nc".
 */
#include "Platform/LineEndings.h"

namespace LineEndings {

QString withLineFeeds(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    return withLineFeeds(QStringView(text));
}

QString withLineFeeds(QStringView text)
{
    if (!text.contains(u'\r'))
        return text.toString();
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\r') {
            result.append(u'\n');
            // Skips the second half of a CRLF, which would otherwise add another line feed; a CR
            // may be the last unit.
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            result.append(text[i]);
        }
    }
    return result;
}

} // namespace LineEndings
