/*
 * Runs one identification round trip over an exchange the caller holds and maps each way it can
 * end onto IdentityAnswer. The description is parsed only for an answer that has passed every
 * check.
 */
#include "link/identity_exchange.h"

namespace orvanic {

Identity askIdentity(Link::Exchange& exchange, Protocol protocol, std::uint8_t address, const ReceiveLimits& limits)
{
    // send drops any unread bytes first, so a late answer to an earlier request is not read as
    // this one's.
    exchange.send(identificationRequest(protocol, address));
    const ReceiveResult received = exchange.receive(limits, identificationAnswer(protocol));
    if (received == ReceiveResult::Interrupted)
        return {IdentityAnswer::Interrupted, {}, {}};
    if (received == ReceiveResult::NoAnswer)
        return {IdentityAnswer::NoAnswer, {}, {}};
    const auto answer = exchange.answer();
    switch (checkIdentificationAnswer(protocol, answer)) {
    case AnswerCheck::Good:
        break;
    case AnswerCheck::NotADescription:
        return {IdentityAnswer::Refused, {}, refusedIdentificationText(protocol, answer)};
    case AnswerCheck::TooShort:
    case AnswerCheck::BadChecksum:
        return {IdentityAnswer::Garbled, {}, {}};
    }
    // This is checked only after the length and checksum have passed. Answers in the own protocol
    // are never compared by address.
    if (protocol == Protocol::Modbus && answer[0] != address)
        return {IdentityAnswer::OtherSender, {},
                "Ответил прибор с адресом " + std::to_string(answer[0]) + " вместо " + std::to_string(address) + "."};
    return {IdentityAnswer::Described,
            parseSelfDescription(descriptionBytes(protocol, answer), exchange.settings().energyUnit), {}};
}

}  // namespace orvanic
