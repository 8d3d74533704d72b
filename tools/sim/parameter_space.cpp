/*
 * Holds the device's parameter registers 1000..1199 as one vector of 16-bit words, seeded with
 * fixed example values. It applies the scenario's refuse and keep rules to writes. read and write
 * index by register number minus kParameterFirst, and the caller must check the range first with
 * ParameterSpace::holds.
 */
#include "parameter_space.h"

#include <algorithm>
#include <bit>

namespace orvanic::sim {

namespace {

// Register 1003 maps to index 3.
std::size_t indexOf(std::uint16_t reg) { return static_cast<std::size_t>(reg - kParameterFirst); }

// Two-register values go low 16-bit half first, as the records' floats do.
void setPair(std::vector<std::uint16_t>& registers, std::uint16_t reg, std::uint32_t bits)
{
    // Low half in reg, high half in reg + 1: 1234 (0x000004D2) puts 0x04D2 in 1001 and 0 in 1002.
    registers[indexOf(reg)] = static_cast<std::uint16_t>(bits & 0xFFFF);
    registers[indexOf(reg) + 1] = static_cast<std::uint16_t>(bits >> 16);
}

void setInt32(std::vector<std::uint16_t>& registers, std::uint16_t reg, std::int32_t value)
{
    setPair(registers, reg, static_cast<std::uint32_t>(value));
}

void setFloat(std::vector<std::uint16_t>& registers, std::uint16_t reg, float value)
{
    setPair(registers, reg, std::bit_cast<std::uint32_t>(value));
}

// The values the example catalogue tools/sim/catalogues/SIM.csv describes.
std::vector<std::uint16_t> initialRegisters()
{
    // 200 registers, all zero except those set below.
    std::vector<std::uint16_t> registers(kParameterLast - kParameterFirst + 1, 0);
    registers[indexOf(1000)] = 3;  // metering point number
    setInt32(registers, 1001, 1234);  // serial number
    registers[indexOf(1003)] = 60;  // archive interval, minutes
    registers[indexOf(1004)] = 105;  // firmware version
    const struct {
        std::uint16_t reg;
        float value;
    } floats[] = {
        {1020, 0.25f}, {1022, 0.5f}, {1024, 12.5f},                   // flow cut-offs, contract flow
        {1040, 10.0f}, {1042, 10.0f}, {1044, 0.125f}, {1046, -0.25f},  // pulse weights, thermometer offsets
        {1060, 5.0f}, {1062, 2.5f}, {1064, 998.0f},                   // cold water temperature, pressure, density
    };
    // Each float takes its register and the next, hence the table's spacing by two.
    for (const auto& f : floats)
        setFloat(registers, f.reg, f.value);
    return registers;
}

}  // namespace

ParameterSpace::ParameterSpace(std::vector<ParameterWriteRule> rules)
    : m_registers(initialRegisters())
    , m_rules(std::move(rules))
{
}

std::vector<std::uint16_t> ParameterSpace::read(std::uint16_t start, std::size_t count) const
{
    // No bounds check; only a block that holds accepts may come here.
    const auto from = m_registers.begin() + static_cast<std::ptrdiff_t>(indexOf(start));
    return {from, from + static_cast<std::ptrdiff_t>(count)};
}

std::optional<std::uint8_t> ParameterSpace::write(std::uint16_t start, std::span<const std::uint16_t> values)
{
    // Refuse rules are all checked first, so a refused write stores nothing, not even its
    // registers outside the refused range; the first matching rule's code wins.
    for (const ParameterWriteRule& rule : m_rules) {
        if (rule.kind == ParameterWriteRule::Kind::Refuse && rule.registers.touches(start, values.size()))
            return rule.exceptionCode;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto reg = static_cast<std::uint16_t>(start + i);
        // Keep rules apply per register, so the write's other registers are still stored. With a
        // keep on 1003, a write to 1002..1004 stores only 1002 and 1004.
        const bool kept = std::any_of(m_rules.begin(), m_rules.end(), [reg](const ParameterWriteRule& rule) {
            return rule.kind == ParameterWriteRule::Kind::Keep && rule.registers.holds(reg);
        });
        if (!kept)
            m_registers[indexOf(reg)] = values[i];
    }
    // nullopt means acknowledged, even when every register was kept.
    return std::nullopt;
}

}  // namespace orvanic::sim
