#include "Db3TestSupport.h"

#include "common/Error.h"

using namespace ardelon;

namespace {
std::optional<int> parentOf(Db3Env& env, int category) {
    sqlite::Statement q(env.db.connection(),
                        "select Parent_Category_ID from Category_ParentCategory_Relation where Category_ID=" +
                            std::to_string(category));
    if (!q.step())
        return std::nullopt;
    return q.int32(0);
}
} // namespace

// Template sample tree: 1 Favourites, 2 Fuel stations, 3 Parking, 4 Speed cameras with
// children 5 Fixed speed cameras and 6 Mobile speed cameras.

TEST(Db3Categories, VersionSwitchOnCopiesOfTheTemplate) {
    struct Case {
        const char* version;
        bool sortorderWritten;
        PoiQueryKind kind;
    };
    for (const Case& c : {Case{"1.05", false, PoiQueryKind::Poi1_5}, Case{"1.050", true, PoiQueryKind::Poi},
                          Case{"1.05 ", true, PoiQueryKind::Poi}, Case{"3.00", true, PoiQueryKind::PoiV3},
                          Case{"beta", true, PoiQueryKind::Poi}}) {
        SCOPED_TRACE(std::string("'") + c.version + "'");
        Db3Env env;
        const std::string path = env.copyTemplate("v.db3");
        Db3Env::execOn(path, std::string("update DatabaseAttribute set Value='") + c.version +
                                 "' where Category='schema' and Name='poi'");
        env.db.open(path);
        EXPECT_EQ(env.db.poiVersion(), c.version);
        EXPECT_EQ(env.db.poiQueryKind(), c.kind);
        const int id = env.db.editCategory(std::nullopt, std::nullopt, "New", 2);
        EXPECT_EQ(env.isNull("select sortorder from Category_BaseAttributes where Category_ID=" + std::to_string(id)),
                  !c.sortorderWritten);
        if (c.sortorderWritten) {
            EXPECT_EQ(env.scalar("select sortorder from Category_BaseAttributes where Category_ID=" +
                                 std::to_string(id)),
                      0);
            EXPECT_EQ(env.scalar("select brand from Category_BaseAttributes where Category_ID=" + std::to_string(id)),
                      255);
        }
        // The queries of the chosen kind prepare against this schema.
        EXPECT_NO_THROW(sqlite::Statement(env.db.connection(), db3sql::joinLines(env.db.poiListQueryLines())));
        EXPECT_NO_THROW(sqlite::Statement(env.db.connection(), env.db.poiDetailQuery()));
    }
}

TEST(Db3Categories, AddAsSiblingAndChild) {
    Db3Env env;
    env.openCopy();
    // "- as sibling": of a top-level category or without selection, a top-level category.
    EXPECT_EQ(env.db.siblingParent(std::nullopt), std::nullopt);
    EXPECT_EQ(env.db.siblingParent(1), std::nullopt);
    EXPECT_EQ(env.db.siblingParent(5), 4);
    const int top = env.db.editCategory(std::nullopt, env.db.siblingParent(1), "Zoo", 3);
    EXPECT_EQ(parentOf(env, top), std::nullopt);
    const int sib = env.db.editCategory(std::nullopt, env.db.siblingParent(5), "Section cameras", 4);
    EXPECT_EQ(parentOf(env, sib), 4);
    EXPECT_EQ(env.db.findCategory(sib)->catnameParent, "Speed cameras"); // query reran
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountCategories'"), "8");
    EXPECT_EQ(env.text("select typeof(Value) from String_BaseAttributes where String_ID=(select Name_String_ID "
                       "from Category_BaseAttributes where Category_ID=" +
                       std::to_string(sib) + ")"),
              "blob");

    // "- as child": refused on a category that holds POIs.
    EXPECT_TRUE(env.db.canAddChild(3));
    env.addPois(3, 2);
    EXPECT_FALSE(env.db.canAddChild(3));
    EXPECT_EQ(env.messages("warning"),
              std::vector<std::string>{"Cannot add child category to category containing POIs!"});

    // The dialog's OK needs a name and an icon.
    EXPECT_FALSE(env.db.validateCategoryDialog("", true));
    EXPECT_FALSE(env.db.validateCategoryDialog("x", false));
    EXPECT_TRUE(env.db.validateCategoryDialog("x", true));
    EXPECT_EQ(env.messages("information"),
              (std::vector<std::string>{"Fill all required values!", "Fill all required values!"}));
}

TEST(Db3Categories, EditRenamesTheShownTranslationOrTheBaseName) {
    Db3Env env;
    env.openCopy();
    env.db.selectLanguage(1); // German: Favourites is translated, Parking is not
    env.db.editCategory(1, std::nullopt, "Lieblinge", 3);
    env.db.editCategory(3, std::nullopt, "Parken", 3);
    EXPECT_EQ(env.text("select Value from String_BaseAttributes where String_ID=60"), "Lieblinge");
    EXPECT_EQ(env.text("select Value from String_BaseAttributes where String_ID=40"), "Favourites");
    EXPECT_EQ(env.text("select Value from String_BaseAttributes where String_ID=42"), "Parken");
    EXPECT_EQ(env.scalar("select Icon_ID from Category_BaseAttributes where Category_ID=1"), 3);
    EXPECT_EQ(env.db.findCategory(1)->catname, "Lieblinge");
    env.db.selectLanguage(0);
    EXPECT_EQ(env.db.findCategory(1)->catname, "Favourites");
    EXPECT_EQ(env.db.findCategory(3)->catname, "Parken");

    // The inspector's rename takes the same path; the dialog starts on the row's icon.
    env.db.renameCategory(4, "Radar");
    EXPECT_EQ(env.text("select Value from String_BaseAttributes where String_ID=43"), "Radar");
    EXPECT_EQ(env.db.findCategory(5)->catnameParent, "Radar");
    const auto choices = env.db.categoryIconChoices();
    const int idx = Db3Database::iconChoiceIndex(choices, *env.db.findCategory(6));
    EXPECT_EQ(choices[static_cast<size_t>(idx)].iconName, "camera_mobile");
}

TEST(Db3Categories, NamesWithALineBreakAreRefused) {
    Db3Env env;
    env.openCopy();
    const long long strings = env.scalar("select count(*) from String_BaseAttributes");
    for (const std::string name : {"Two\nlines", "Cr\rhere", "Last\r\n"}) {
        SCOPED_TRACE(name);
        env.prompter.clear();
        // The dialog's OK and the inspector's rename refuse with the message.
        EXPECT_FALSE(env.db.validateCategoryDialog(name, true));
        EXPECT_FALSE(env.db.renameCategory(4, name));
        EXPECT_EQ(env.messages("error"), (std::vector<std::string>{"A category name cannot contain a line break.",
                                                                   "A category name cannot contain a line break."}));
        // Nothing else gets one into the file either.
        EXPECT_THROW(env.db.editCategory(std::nullopt, std::nullopt, name, 3), Error);
        EXPECT_THROW(env.db.editCategory(4, std::nullopt, name, 3), Error);
    }
    EXPECT_EQ(env.db.findCategory(4)->catname, "Speed cameras");
    EXPECT_EQ(env.scalar("select count(*) from String_BaseAttributes"), strings);
    EXPECT_EQ(env.scalar("select count(*) from Category_BaseAttributes"), 6);
    // A tab or any other character is a name like any other.
    EXPECT_TRUE(env.db.validateCategoryDialog("Tab\there", true));
    EXPECT_TRUE(env.db.renameCategory(4, "Tab\there"));
}

TEST(Db3Categories, AddIsAtomic) {
    Db3Env env;
    env.openCopy();
    const long long strings = env.scalar("select count(*) from String_BaseAttributes");
    env.db.connection().exec("drop table Category_ParentCategory_Relation");
    EXPECT_THROW(env.db.editCategory(std::nullopt, 4, "Child", 2), Error);
    EXPECT_FALSE(env.db.connection().inTransaction());
    EXPECT_EQ(env.scalar("select count(*) from String_BaseAttributes"), strings);
    EXPECT_EQ(env.scalar("select count(*) from Category_BaseAttributes"), 6);
}

TEST(Db3Categories, DeleteRules) {
    Db3Env env;
    env.openCopy();
    // Children or POIs: refused with the warning.
    EXPECT_FALSE(env.db.deleteCategoryFlow(4));
    env.addPois(2, 1);
    EXPECT_FALSE(env.db.deleteCategoryFlow(2));
    EXPECT_EQ(env.messages("warning"),
              (std::vector<std::string>{"Cannot delete this category!", "Cannot delete this category!"}));
    EXPECT_FALSE(env.db.deleteCategoryFlow(std::nullopt));

    // Answer No: nothing happens.
    env.prompter.clear();
    env.prompter.answerNo();
    EXPECT_FALSE(env.db.deleteCategoryFlow(5));
    EXPECT_EQ(env.messages("confirm"), std::vector<std::string>{"Delete category 'Fixed speed cameras' ?"});
    EXPECT_NE(env.db.findCategory(5), nullptr);

    // A leaf with a partition but no POIs goes; its name, row and parent relation go with
    // it, the partition stays.
    const int pid = env.addPois(5, 0);
    env.prompter.answerYes();
    EXPECT_TRUE(env.db.deleteCategoryFlow(5));
    EXPECT_EQ(env.db.findCategory(5), nullptr);
    EXPECT_EQ(env.scalar("select count(*) from String_BaseAttributes where String_ID=44"), 0);
    EXPECT_EQ(env.scalar("select count(*) from Category_BaseAttributes where Category_ID=5"), 0);
    EXPECT_EQ(parentOf(env, 5), std::nullopt);
    EXPECT_EQ(env.scalar("select count(*) from PoiPartition_BaseAttributes where PoiPartition_ID=" +
                         std::to_string(pid)),
              1);
    EXPECT_EQ(env.scalar("select count(*) from String_TranslationString_Relation where String_ID=44"), 1);
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountCategories'"), "5");
}

TEST(Db3Categories, DragAndDropRefusals) {
    Db3Env env;
    env.openCopy();
    struct Case {
        int dragged;
        std::optional<int> target;
        bool ok;
    };
    const Case cases[] = {
        {5, 5, false},            // onto itself
        {5, 4, false},            // onto its own parent
        {1, std::nullopt, false}, // a top-level category onto the empty area
        {4, 5, false},            // onto its child
        {4, 6, false},            // onto another descendant
        {5, std::nullopt, true},  // a child onto the empty area: becomes top-level
        {1, 4, true},
        {5, 1, true},
        {4, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(env.db.canDrop(c.dragged, c.target), c.ok) << c.dragged << " onto " << c.target.value_or(-1);

    // Deeper descendants too: 6 below 5 below 4.
    ASSERT_TRUE(env.db.dropCategory(6, 5));
    EXPECT_FALSE(env.db.canDrop(4, 6));

    // A target that holds POIs: the error, and nothing moves.
    env.addPois(2, 1);
    EXPECT_FALSE(env.db.dropCategory(1, 2));
    EXPECT_EQ(env.messages("error"), std::vector<std::string>{"Cannot move category to category containing POIs!"});
    EXPECT_EQ(parentOf(env, 1), std::nullopt);
}

TEST(Db3Categories, TheThreeMoveStatements) {
    Db3Env env;
    env.openCopy();
    const long long relations = env.scalar("select count(*) from Category_ParentCategory_Relation");
    // Old and new parent: the relation row is updated.
    EXPECT_TRUE(env.db.moveCategory(5, 4, 1));
    EXPECT_EQ(parentOf(env, 5), 1);
    // Top-level to a parent: a row is inserted.
    EXPECT_TRUE(env.db.moveCategory(3, std::nullopt, 1));
    EXPECT_EQ(parentOf(env, 3), 1);
    EXPECT_EQ(env.scalar("select count(*) from Category_ParentCategory_Relation"), relations + 1);
    // To the top level: the row is deleted.
    EXPECT_TRUE(env.db.moveCategory(6, 4, std::nullopt));
    EXPECT_EQ(parentOf(env, 6), std::nullopt);
    EXPECT_EQ(env.scalar("select count(*) from Category_ParentCategory_Relation"), relations);
    // Top-level onto top-level changes nothing.
    EXPECT_FALSE(env.db.moveCategory(1, std::nullopt, std::nullopt));

    // The drop path reruns the category query.
    EXPECT_TRUE(env.db.dropCategory(2, 4));
    EXPECT_EQ(env.db.findCategory(2)->parentCategoryId, 4);
}

TEST(Db3Categories, AlertSwitchNeedsAPartition) {
    Db3Env env;
    env.openCopy();
    EXPECT_FALSE(env.db.setCategoryAlert(1, true));
    EXPECT_TRUE(env.prompter.messages().empty());
    EXPECT_EQ(env.scalar("select count(*) from PoiPartition_BaseAttributes"), 0);

    const int pid = env.addPois(1, 3);
    env.db.DB3Load();
    EXPECT_EQ(env.db.countCategoryPois(1), 3);
    EXPECT_TRUE(env.db.findCategory(1)->hasPartition);
    EXPECT_FALSE(env.db.findCategory(1)->alert);
    EXPECT_TRUE(env.db.setCategoryAlert(1, true));
    EXPECT_EQ(env.scalar("select AlertDistance from PoiPartition_BaseAttributes where PoiPartition_ID=" +
                         std::to_string(pid)),
              1);
    EXPECT_TRUE(env.db.findCategory(1)->alert);
    EXPECT_TRUE(env.db.setCategoryAlert(1, false));
    EXPECT_EQ(env.scalar("select AlertDistance from PoiPartition_BaseAttributes where PoiPartition_ID=" +
                         std::to_string(pid)),
              0);
    EXPECT_FALSE(env.db.findCategory(1)->alert);
    EXPECT_EQ(env.messages("information"), (std::vector<std::string>{"Category alert ON.", "Category alert OFF."}));
}
