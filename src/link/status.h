#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvanic {

// Why a piece of work did not go through. Callers branch on it; the text
// beside it is only for the operator to read.
enum class StatusCode {
    Ok,
    PortUnavailable,  // the port or network address could not be opened
    NoAnswer,         // nothing came within the limit
    Garbled,          // the answer failed its checksum or came short: asking again may do
    BadAnswer,        // a whole answer, but not to what was asked: another device's or period's, no self-description
    Refused,          // the device refused (its exception answer) or did not keep what was set
    NoData,           // the device answered that it holds nothing for what was asked
    LineLost,         // the line went away in the middle of the work
    Partial,          // part of the work was done: some meters not read, message rows among the rows
    Stopped,          // a stop (a signal, the window closing) cut it short
    Store,            // the store failed or cannot be used
    File,             // a file could not be read or written
    BadInput,         // what was given (options, names, values, settings) cannot be used; nothing was done
    Internal,         // a failure inside the program: memory, a system call, a fault
};

// What a stopped piece of work tells the operator.
inline constexpr std::string_view kStoppedText = "Прервано.";

// A result: its code, and the operator's Russian text (empty when ok; empty
// too for a failure whose message was told already).
struct Status {
    StatusCode code = StatusCode::Ok;
    std::string text;

    static Status success() { return {}; }
    static Status failure(StatusCode code, std::string text) { return {code, std::move(text)}; }
    static Status stopped() { return {StatusCode::Stopped, std::string(kStoppedText)}; }

    bool ok() const { return code == StatusCode::Ok; }
    bool operator==(const Status&) const = default;
};

}  // namespace orvanic
