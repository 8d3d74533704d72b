#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace orvanic {

// Гкал in one ГДж, as a decimal: rounding it to a single first would move
// the last bit of about one product in five.
inline constexpr double kGigacaloriesPerGigajoule = 0.238846;

// A device energy value in ГДж as Гкал: the product is taken in double and
// rounded once to a single. The tables and the data file all convert so.
inline float gigacalories(float gigajoules)
{
    return static_cast<float>(static_cast<double>(gigajoules) * kGigacaloriesPerGigajoule);
}

// Back from a Гкал value as shown: the quotient rounded to a single. With
// the product rounded only once, that single converts to the shown value
// again (where two ГДж singles share one Гкал single, it is one of them);
// nullopt beyond the range of a single.
inline std::optional<float> gigajoules(double gigacalories)
{
    const double quotient = gigacalories / kGigacaloriesPerGigajoule;
    if (!(std::fabs(quotient) <= std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(quotient);
}

}  // namespace orvanic
