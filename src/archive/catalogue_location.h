#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "archive/parameter_catalogue.h"
#include "link/user_message.h"

namespace orvanic {

// Where a model's catalogue is looked for: <data folder>/catalogues/<model>.csv,
// any character of the designation that could leave the folder made '_'.
std::filesystem::path modelCatalogueFile(const std::filesystem::path& dataFolder, std::string_view model);

// A catalogue chosen for a model with "Каталог…" is remembered in the data
// folder (catalogue-choices.txt, one "model<TAB>file" a line) and used for
// that model from then on, by the window and the command-line reader.
std::optional<std::filesystem::path> rememberedCatalogue(const std::filesystem::path& dataFolder, std::string_view model);
// False when the list could not be written.
bool rememberCatalogue(const std::filesystem::path& dataFolder, std::string_view model,
                       const std::filesystem::path& file);

// The catalogue used for the connected model, or why there is none: the file
// chosen (or remembered, or the model's own) read and checked, and it must
// describe this model.
struct CatalogueLookup {
    std::filesystem::path file;                // the file looked at
    std::optional<ParameterCatalogue> catalogue;
    std::optional<UserMessage> problem;        // when there is no catalogue
};
CatalogueLookup findCatalogue(const std::filesystem::path& dataFolder, std::string_view model,
                              const std::optional<std::filesystem::path>& chosen = std::nullopt);

}  // namespace orvanic
