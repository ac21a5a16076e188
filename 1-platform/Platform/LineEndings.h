#pragma once

#include <QString>
#include <QStringView>

// Line ends as the Markdown model holds them: line feeds only. Files, pastes and pictures of text
// may carry CRLF or lone CR; every reader of such text goes through here so they agree.
namespace LineEndings {

// Every CRLF and every lone CR as a line feed.
QString withLineFeeds(QStringView text);
// The same, sharing the text's storage when it holds no carriage return (an editor's text).
QString withLineFeeds(const QString &text);

} // namespace LineEndings
