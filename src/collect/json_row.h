#pragma once

#include <string>

#include "collect/collected_row.h"

namespace orvanic::collect {

// One stored row as one JSON object on one line (no line end), in UTF-8:
//
//   {"meter":"boiler-house-3","kind":"daily","period":"2026-11-01T00:00:00",
//    "device":"1234","values":{"W1 [ГДж]":12.5,"Время":"24:00"}}
//
// The keys always come in this order, the values in the row's column order.
// A value that reads as a number is a JSON number in its shortest exact form;
// one that does not (or is not finite) is its text. A message row has an
// empty "values" object and a "message" string, followed by
// "provisional":true when later runs ask for the period again; other rows
// have no "message". A row with something to warn of (a clock out of step)
// ends with a "warning" string.
// Two columns of one caption would make a key twice, which most readers
// silently collapse, so a repeated caption gets " (2)", " (3)" after it.
// Bytes that are not UTF-8 become U+FFFD.
std::string jsonLine(const CollectedRow& row);

}  // namespace orvanic::collect
