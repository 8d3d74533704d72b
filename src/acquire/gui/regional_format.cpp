#include "acquire/gui/regional_format.h"

#include <QLocale>
#include <QRegularExpression>

namespace orvanic::gui {

QString rowCaption(const QDateTime& at)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // No zone in the caption: the data file keeps only rows whose caption
    // is shorter than 20 characters.
    timeFormat.remove(QRegularExpression("\\s*t+\\s*"));
    return locale.toString(at.date(), QLocale::ShortFormat) + " " + locale.toString(at.time(), timeFormat.trimmed());
}

QString rowCaptionNow()
{
    return rowCaption(QDateTime::currentDateTime());
}

QString decimalSeparator()
{
    return QLocale::system().decimalPoint();
}

}  // namespace orvanic::gui
