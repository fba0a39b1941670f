#pragma once

#include <QDateTime>
#include <QString>

namespace topdata {

// A history line: the local time as hh:mm:ss,zzz, " - ", then the message with every control
// character and every line or paragraph separator replaced by a space, so a logged value (a name,
// a clock's answer) can neither split the line nor forge one of its own.
QString linhaDoHistorico(const QDateTime& time, const QString& message);

// The day's file "log_yyyy-mm-dd.txt" in `folder` (which ends with a separator): the local date of
// `time`, the line's own time, whatever zone `time` is given in.
QString dailyLogPath(const QString& folder, const QDateTime& time);

// Appends a line to the day's file, in Windows-1252 with CR LF, creating the file when missing
// (readable by the owner and its group only, less what the umask takes). The file is opened and
// closed for this line alone. A symbolic link or anything but a regular file in its place is never
// written through. Returns what went wrong, empty when the line was written: the caller goes on
// either way.
QString appendToDailyLog(const QString& folder, const QDateTime& time, const QString& line);

} // namespace topdata
