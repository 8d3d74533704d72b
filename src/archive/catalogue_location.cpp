/*
 * Locates the parameter catalogue for a device model and remembers the operator's choices in a
 * tab-separated list in the data folder. findCatalogue takes an explicit choice first, then a
 * remembered one, then the model's default path. It reports as a UserMessage a missing default
 * file, a file that fails to load, or a file that describes another model.
 */
#include "archive/catalogue_location.h"

#include <sstream>
#include <vector>

#include "files/whole_file.h"
#include "link/atomic_file.h"

namespace orvanic {
namespace {

constexpr std::string_view kChoicesFileName = "catalogue-choices.txt";
constexpr char kChoiceSeparator = '\t';
constexpr std::size_t kChoicesMaxBytes = 1024 * 1024;

struct Choice {
    std::string model;
    std::string file;
};

std::vector<Choice> readChoices(const std::filesystem::path& dataFolder)
{
    std::vector<Choice> choices;
    // A file that cannot be read holds no choices; the next choice rewrites it.
    std::istringstream in(readWholeFile(dataFolder / kChoicesFileName, kChoicesMaxBytes).bytes);
    std::string line;
    while (std::getline(in, line)) {
        // The first tab splits the line, so a model never holds a tab while a file path may; lines
        // with an empty model or an empty file are skipped.
        const std::size_t tab = line.find(kChoiceSeparator);
        if (tab != std::string::npos && tab > 0 && tab + 1 < line.size())
            choices.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return choices;
}

std::string noCatalogueText(std::string_view model)
{
    return model.empty() ? std::string("Модель прибора не определена по его названию, поэтому каталог параметров не выбран.")
                         : "Каталог параметров модели " + std::string(model) + " не найден.";
}

}  // namespace

std::filesystem::path modelCatalogueFile(const std::filesystem::path& dataFolder, std::string_view model)
{
    std::string name(model);
    for (char& c : name) {
        // Path separators and control characters become '_', so "A/B" maps to catalogues/A_B.csv
        // inside the folder.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    }
    // An empty, "." or ".." name would point at the folder itself or at its parent.
    if (name.empty() || name == "." || name == "..")
        name = "_";
    return dataFolder / "catalogues" / (name + ".csv");
}

std::optional<std::filesystem::path> rememberedCatalogue(const std::filesystem::path& dataFolder, std::string_view model)
{
    for (const Choice& choice : readChoices(dataFolder)) {
        // The first line for a model wins; rememberCatalogue writes the newest choice first.
        if (choice.model == model)
            return std::filesystem::path(choice.file);
    }
    return std::nullopt;
}

bool rememberCatalogue(const std::filesystem::path& dataFolder, std::string_view model,
                       const std::filesystem::path& file)
{
    std::ostringstream out;
    out << model << kChoiceSeparator << file.string() << '\n';
    // Every older line for the same model is dropped, so the new choice is the only line for its
    // model.
    for (const Choice& choice : readChoices(dataFolder)) {
        if (choice.model != model)
            out << choice.model << kChoiceSeparator << choice.file << '\n';
    }
    return writeFileAtomically(dataFolder / kChoicesFileName, out.str());
}

CatalogueLookup findCatalogue(const std::filesystem::path& dataFolder, std::string_view model,
                              const std::optional<std::filesystem::path>& chosen)
{
    CatalogueLookup lookup;
    lookup.file = chosen ? *chosen : rememberedCatalogue(dataFolder, model).value_or(modelCatalogueFile(dataFolder, model));
    // An explicitly chosen file is not checked for existence here; it goes straight to
    // loadCatalogue. A missing default file is only a warning, because registers are still shown
    // without a catalogue.
    if (!chosen && !std::filesystem::exists(lookup.file)) {
        lookup.problem = UserMessage::warning(noCatalogueText(model) + "\nКаталог искали здесь: " + lookup.file.string()
                                                  + "\nПоказаны регистры, прочитанные без каталога; выберите файл каталога"
                                                    " кнопкой «Каталог…».",
                                              caption::kAttention);
        return lookup;
    }
    auto loaded = loadCatalogue(lookup.file);
    if (auto* error = std::get_if<CatalogueError>(&loaded)) {
        lookup.problem = UserMessage::error(error->text + "\nКаталог не используется.", caption::kAttention);
        return lookup;
    }
    auto& catalogue = std::get<ParameterCatalogue>(loaded);
    // A catalogue for another model is refused even when it loads; an empty model matches only a
    // catalogue whose model is empty too.
    if (catalogue.model != model) {
        lookup.problem = UserMessage::error("Каталог параметров \"" + lookup.file.string() + "\" описывает модель "
                                                + catalogue.model + ", а подключён прибор "
                                                + (model.empty() ? std::string("неизвестной модели")
                                                                 : "модели " + std::string(model))
                                                + ".\nКаталог не используется: выберите каталог своей модели.",
                                            caption::kAttention);
        return lookup;
    }
    lookup.catalogue = std::move(catalogue);
    return lookup;
}

}  // namespace orvanic
