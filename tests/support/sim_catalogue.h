#pragma once

#include <filesystem>
#include <string_view>

namespace orvanic::test {

// A scenario line that makes the simulator the model its example catalogue
// describes ("SIM").
inline constexpr std::string_view kSimModelScenario = "description 1234|X-SIM 1|W1|V1|T1|tраб|S|Обрыв|Перегрузка\n";

// The simulator's example catalogue as the source tree ships it.
inline std::filesystem::path simCatalogue()
{
    return ORVANIC_SIM_CATALOGUE;
}

// Puts the example where the program looks for the model's catalogue.
inline std::filesystem::path installSimCatalogue(const std::filesystem::path& dataFolder)
{
    const std::filesystem::path target = dataFolder / "catalogues" / "SIM.csv";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(simCatalogue(), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

}  // namespace orvanic::test
