/*
 * Gives googletest a printer for status codes and statuses, found by argument-dependent lookup in
 * namespace orvanic, so failed expectations show code names and status text.
 */
#pragma once

#include <ostream>

#include "link/status.h"

namespace orvanic {

// A code by its name in a failed expectation, rather than as four bytes.
inline void PrintTo(StatusCode code, std::ostream* os)
{
    // A value outside these cases falls through to the switch's end and is printed as its number.
    switch (code) {
    case StatusCode::Ok: *os << "Ok"; return;
    case StatusCode::PortUnavailable: *os << "PortUnavailable"; return;
    case StatusCode::NoAnswer: *os << "NoAnswer"; return;
    case StatusCode::Garbled: *os << "Garbled"; return;
    case StatusCode::BadAnswer: *os << "BadAnswer"; return;
    case StatusCode::Refused: *os << "Refused"; return;
    case StatusCode::NoData: *os << "NoData"; return;
    case StatusCode::LineLost: *os << "LineLost"; return;
    case StatusCode::Partial: *os << "Partial"; return;
    case StatusCode::Stopped: *os << "Stopped"; return;
    case StatusCode::Store: *os << "Store"; return;
    case StatusCode::File: *os << "File"; return;
    case StatusCode::BadInput: *os << "BadInput"; return;
    case StatusCode::Internal: *os << "Internal"; return;
    }
    *os << static_cast<int>(code);
}

inline void PrintTo(const Status& status, std::ostream* os)
{
    // For example: NoAnswer "timeout".
    PrintTo(status.code, os);
    *os << " \"" << status.text << '"';
}

}  // namespace orvanic
