#include "collect/collected_row.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "acquire/value_texts.h"

namespace orvanic::collect {
namespace {

constexpr std::array<std::pair<ReadKind, std::string_view>, 5> kKinds = {{
    {ReadKind::Current, "current"},
    {ReadKind::Clock, "clock"},
    {ReadKind::Hourly, "hourly"},
    {ReadKind::Daily, "daily"},
    {ReadKind::Monthly, "monthly"},
}};

// The value as the shortest decimal text that reads back as the same
// single, read as a double.
double shortestDecimal(float value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

}  // namespace

std::optional<double> cellNumber(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || text.empty())
        return std::nullopt;
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return value;
    const auto single = static_cast<float>(value);
    // Only a text the device's own form of that single gives is one.
    return numberText(single, ".") == text ? shortestDecimal(single) : value;
}

std::string_view kindName(ReadKind kind)
{
    for (const auto& [k, name] : kKinds) {
        if (k == kind)
            return name;
    }
    return {};
}

std::optional<ReadKind> kindFromName(std::string_view name)
{
    for (const auto& [kind, n] : kKinds) {
        if (n == name)
            return kind;
    }
    return std::nullopt;
}

}  // namespace orvanic::collect
