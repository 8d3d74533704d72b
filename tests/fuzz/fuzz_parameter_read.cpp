// The parameter editor's read and write answers (Modbus, whatever the protocol setting).
//
//   byte 0    the address asked
//   byte 1    the field count, which sets the registers asked for
//   byte 2    bit 0: repair the checksum so the answer passes its check
//   the rest  the answer

#include "archive/parameter_read.h"
#include "archive/parameter_write.h"
#include "fuzz_check.h"
#include "fuzz_device.h"

using namespace orvanic;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t address = data[0];
    const std::uint8_t registers = parameterRegisterCount(data[1]);
    std::vector<std::uint8_t> answer(data + 3, data + size);
    if (data[2] & 1)
        fuzz::repairModbusChecksum(answer);
    // The same bytes as the answer to a write of those registers from register 1000.
    std::uint8_t code = 0;
    const StatusCode written = checkParameterWriteAnswer(answer, address, 1000, registers, code);
    FUZZ_CHECK(written != StatusCode::Ok || answer.size() == 8);
    FUZZ_CHECK(written == StatusCode::Refused || code == 0);

    const ParameterReadCheck check = checkParameterReadAnswer(answer, address, registers);
    if (check.outcome != StatusCode::Ok) {
        FUZZ_CHECK(check.registers.empty());
        return 0;
    }
    // Exactly the registers asked for, inside the answer.
    FUZZ_CHECK(check.registers.size() == 2u * registers);
    FUZZ_CHECK(check.registers.data() >= answer.data()
               && check.registers.data() + check.registers.size() <= answer.data() + answer.size());
    FUZZ_CHECK(!parameterReadMessage(check.outcome, check.exceptionCode));
    return 0;
}
