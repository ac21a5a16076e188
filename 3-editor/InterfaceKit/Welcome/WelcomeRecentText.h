#pragma once
#include "Platform/DateFormat.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

// The two short texts beside each file in a welcome window's list of recent documents: the
// folder that holds the file, written from the home folder as "~", and the day it was last
// used. Everything they depend on is an argument, so fixed arguments give fixed texts.
namespace OrvelKit::WelcomeRecentText {

// The home folder in the user database (HOME's when it has none), read once.
const QString &realHome();

// "~/Documents/Notes" for a file in /home/writer/Documents/Notes with the home /home/writer;
// "~" for a file directly in the home folder; the folder's full path otherwise.
QString folder(const QUrl &url, const QString &home);

// "Today" or "Yesterday" (in the locale's words) for now's day and the day before; the
// weekday name for the five days before those; else a short date, with the year only when it
// is not now's year. Days are counted in the calendar and its zone; `locale` is an ICU locale
// name ("en_GB", "de").
QString relativeDate(const QDateTime &date, const QDateTime &now, const DateCalendar &calendar,
                     const QString &locale);

}
