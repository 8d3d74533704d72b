#pragma once

#include <QStringList>

namespace orvanic::gui {

// The line speeds offered wherever a port is chosen, in bit/s.
inline const QStringList kLineSpeeds = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};

// The highest device address a line field offers.
inline constexpr int kMaxAddress = 255;

}  // namespace orvanic::gui
