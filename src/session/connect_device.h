#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/identification.h"
#include "link/user_message.h"
#include "session/session.h"

namespace orvanic {

// The result table holds at most this many columns.
inline constexpr std::size_t kMaxColumns = 40;

struct ConnectOutcome {
    bool connected = false;
    // Why not, for the operator; empty when the attempt was interrupted.
    std::optional<UserMessage> message;
    // The port could not be opened or the device did not answer: the
    // operator needs to see which port, address and protocol were tried.
    bool lineFailed = false;
};

// Where a connection goes, for the operator:
// "порт /dev/ttyUSB0, адрес 17, протокол Modbus".
std::string connectionTarget(const Session& session);

// The window-free part of connecting: open the port, ask the device who it
// is, check the answer and take its self-description into the session
// (DevStruct, the special-field indexes, devType) and the field selection,
// every column selected. On failure the port and the log are closed and the
// session keeps what it held.
ConnectOutcome identifyDevice(Session& session);

// The part of identifyDevice after the answer is parsed: a description the
// program can show whole goes into the session as above; one it cannot is
// refused with the operator's message, the session keeping what it held.
// `protocol` is the one the description came over (Modbus adds two columns).
std::optional<UserMessage> takeSelfDescription(Session& session, const SelfDescription& description, Protocol protocol);

// What identifyDevice takes into the session, kept so that the same device
// can be described again without asking it.
struct TakenDescription {
    TOrvanicStruct DevStruct;
    SpecialFieldIndexes indexes;
    TOrvanDevice devType = TOrvanDevice::mcuA40;
    AFieldsList FieldsList;
};
TakenDescription takenDescription(const Session& session);
void restoreDescription(Session& session, const TakenDescription& taken);

// One caption per result-table column: the field names, and for Modbus two
// further columns whose captions the data commands give.
std::vector<std::string> columnCaptions(const Session& session);

// "Подключено устройство <name> №<number>".
std::string connectedHeaderText(const TOrvanicStruct& description);

}  // namespace orvanic
