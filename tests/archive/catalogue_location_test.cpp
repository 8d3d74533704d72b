// Which catalogue the editor and the command-line reader use for the
// connected model, and what the operator is told when there is none.

#include <gtest/gtest.h>

#include "archive/catalogue_location.h"
#include "support/sim_catalogue.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

// The lookup prefers a file passed in, then the choice remembered for the model, then
// catalogues/<model>.csv under the folder.
TEST(CatalogueLocation, TheModelsOwnFileThenTheRememberedChoiceThenTheChosenOne)
{
    const test::TempDir dir;
    const std::filesystem::path folder = dir.path();

    // Nothing there yet: the message names the model and the place looked at.
    CatalogueLookup lookup = findCatalogue(folder, "SIM");
    // With nothing found, catalogue is empty and problem is set, while file still names the path
    // looked at, for the message.
    EXPECT_FALSE(lookup.catalogue);
    ASSERT_TRUE(lookup.problem);
    EXPECT_EQ(lookup.file, folder / "catalogues" / "SIM.csv");
    for (const std::string& part : {std::string("модели SIM не найден"), (folder / "catalogues" / "SIM.csv").string(), std::string("Каталог…")})
        EXPECT_NE(lookup.problem->text.find(part), std::string::npos) << lookup.problem->text;

    test::installSimCatalogue(folder);
    lookup = findCatalogue(folder, "SIM");
    ASSERT_TRUE(lookup.catalogue) << lookup.problem->text;
    EXPECT_EQ(lookup.catalogue->parameters.size(), 14u);

    // A choice made with "Каталог…" is remembered for its model only.
    const std::filesystem::path elsewhere = dir.write("mine.csv", test::readFile(test::simCatalogue()));
    // Choices are kept per model in catalogue-choices.txt as model, tab, path lines; remembering
    // the same pair again adds no line, and SIM is listed before A40 although A40 was remembered
    // first.
    ASSERT_TRUE(rememberCatalogue(folder, "A40", folder / "a40.csv"));
    ASSERT_TRUE(rememberCatalogue(folder, "SIM", elsewhere));
    ASSERT_TRUE(rememberCatalogue(folder, "SIM", elsewhere));  // once, not twice
    EXPECT_EQ(rememberedCatalogue(folder, "SIM"), elsewhere);
    EXPECT_EQ(rememberedCatalogue(folder, "A40"), folder / "a40.csv");
    // A model with no remembered choice gives nullopt.
    EXPECT_EQ(rememberedCatalogue(folder, "B8"), std::nullopt);
    EXPECT_EQ(findCatalogue(folder, "SIM").file, elsewhere);
    EXPECT_EQ(test::readFile(folder / "catalogue-choices.txt"),
              "SIM\t" + elsewhere.string() + "\nA40\t" + (folder / "a40.csv").string() + "\n");

    // A file chosen now goes before both.
    const std::filesystem::path chosen = dir.write("chosen.csv", test::readFile(test::simCatalogue()));
    EXPECT_EQ(findCatalogue(folder, "SIM", chosen).file, chosen);
}

TEST(CatalogueLocation, ACatalogueOfAnotherModelOrWithAFaultIsNotUsed)
{
    const test::TempDir dir;
    const std::filesystem::path simFile = test::installSimCatalogue(dir.path());

    // The catalogue's own model line must match the connected model; here it names SIM, not A60.1.
    const CatalogueLookup other = findCatalogue(dir.path(), "A60.1", simFile);
    EXPECT_FALSE(other.catalogue);
    ASSERT_TRUE(other.problem);
    EXPECT_NE(other.problem->text.find("описывает модель SIM, а подключён прибор модели A60.1"), std::string::npos)
        << other.problem->text;

    const std::filesystem::path broken = dir.write("broken.csv", "encoding;UTF-8\nmodel;SIM\nОсновные;Адрес;x;int16;;;;да\n");
    // A fault on the third line refuses the whole catalogue, and the message names that line.
    const CatalogueLookup faulty = findCatalogue(dir.path(), "SIM", broken);
    EXPECT_FALSE(faulty.catalogue);
    ASSERT_TRUE(faulty.problem);
    EXPECT_NE(faulty.problem->text.find("строка 3"), std::string::npos) << faulty.problem->text;
    EXPECT_NE(faulty.problem->text.find("Каталог не используется"), std::string::npos) << faulty.problem->text;
}

TEST(CatalogueLocation, AModelNameNeverLeavesTheCatalogueFolder)
{
    const std::filesystem::path folder = "/data";
    // Each '/' becomes '_', and a name of ".." or an empty one becomes "_", so each case shown
    // stays a single file under catalogues; ".._.._etc_x" is such a name.
    EXPECT_EQ(modelCatalogueFile(folder, "A60.1"), "/data/catalogues/A60.1.csv");
    EXPECT_EQ(modelCatalogueFile(folder, "../../etc/x"), "/data/catalogues/.._.._etc_x.csv");
    EXPECT_EQ(modelCatalogueFile(folder, ".."), "/data/catalogues/_.csv");
    EXPECT_EQ(modelCatalogueFile(folder, ""), "/data/catalogues/_.csv");
}

}  // namespace
}  // namespace orvanic
