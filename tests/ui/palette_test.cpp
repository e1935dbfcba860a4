/*
 * Checks how palettes are read from an image, one per row, and how the palette component picks
 * one, paints the scene with it and stores the choice. A generated image whose colours encode
 * their row and column serves as input, so expected colours are computed with the same formula
 * instead of being listed. The image tests call the static functions directly. The component tests
 * go through PaletteWorld, which writes the image and settings to a temporary folder, adds the
 * component and runs a frame; tagged elements and hooks must be in place before that frame if the
 * first painting is to reach them.
 */
#include <gtest/gtest.h>

#include <optional>

#include "persistence/settings_store.h"
#include "tests/persistence/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/color_palette.h"

namespace askew {
namespace {

using testing::TempDir;

// A colour that names its row and column, so a colour read from the wrong place shows.
Color cell(int row, int column, int alpha = 255) {
    // Row 3, column 1 with alpha 201 gives 70, 17, 179, 201. The largest indexes used here, row 7
    // and column 19, still fit in a byte: red 150, green 233.
    return Color::rgb(10 + row * 20, 5 + column * 12, 200 - row * 7, alpha);
}

void put(Image& img, int x, int y, Color c) {
    // Four bytes a pixel, row by row from the top: x 1, y 2 in an 18-wide image starts at (2 * 18
    // + 1) * 4 = 148. The caller must keep x and y inside the image, as nothing is checked here.
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                     static_cast<std::size_t>(x)) *
                    4;
    img.rgba[i] = c.r8();
    img.rgba[i + 1] = c.g8();
    img.rgba[i + 2] = c.b8();
    img.rgba[i + 3] = c.a8();
}

// `rows` palettes; in row `hiddenGridRow` the grid column is fully transparent.
Image fixtureImage(int rows, int width = 18, int hiddenGridRow = -1) {
    Image img;
    img.width = width;
    img.height = rows;
    // The buffer must have its full size before put() writes into it by index.
    img.rgba.assign(static_cast<std::size_t>(width * rows * 4), 0);
    // Column x gets alpha 200 + x, which is where the 201, 210 and 215 in the tests below come
    // from. The default hiddenGridRow of -1 matches no row, so no grid colour is cleared.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            put(img, x, y, cell(y, x, (x == 10 && y == hiddenGridRow) ? 0 : 200 + x));
    return img;
}

void expectSameColor(Color got, Color want) {
    // Compares whole bytes, because colours hold float channels and those read from the image have
    // been through 8 bits.
    EXPECT_EQ(got.r8(), want.r8());
    EXPECT_EQ(got.g8(), want.g8());
    EXPECT_EQ(got.b8(), want.b8());
    EXPECT_EQ(got.a8(), want.a8());
}

TEST(ColorPaletteImage, EachRowIsAPaletteFromTheTopAndEachFieldComesFromItsColumn) {
    std::vector<ColorPalette::Palette> ps = ColorPalette::readPalettes(fixtureImage(3));
    // An assertion that stops the test, since the loop below indexes three palettes.
    ASSERT_EQ(ps.size(), 3u);
    struct Field {
        // A pointer to member lets one loop check the fields by column. Columns 3 and 9 have no
        // entry in the table.
        Color ColorPalette::Palette::*field;
        int column;
    };
    const Field fields[] = {{&ColorPalette::Palette::cameraBg, 0},
                            {&ColorPalette::Palette::tileLight, 1},
                            {&ColorPalette::Palette::tileDark, 2},
                            {&ColorPalette::Palette::tileRecentMove, 4},
                            {&ColorPalette::Palette::tileLegalMove, 5},
                            {&ColorPalette::Palette::selectedPieceColor, 6},
                            {&ColorPalette::Palette::checkedPieceColor, 7},
                            {&ColorPalette::Palette::tookPieceColor, 8},
                            {&ColorPalette::Palette::tileGrid, 10},
                            {&ColorPalette::Palette::whiteOutline, 11},
                            {&ColorPalette::Palette::whiteCore, 12},
                            {&ColorPalette::Palette::blackOutline, 13},
                            {&ColorPalette::Palette::blackCore, 14},
                            {&ColorPalette::Palette::textColor, 15},
                            {&ColorPalette::Palette::invertedTextColor, 16},
                            {&ColorPalette::Palette::coloredTextColor, 17}};
    for (int row = 0; row < 3; ++row)
        for (const Field& f : fields) {
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(f.column));
            expectSameColor(ps[static_cast<std::size_t>(row)].*f.field,
                            cell(row, f.column, 200 + f.column));
        }
}

TEST(ColorPaletteImage, AnImageNarrowerThanTheColumnsGivesNoPalettes) {
    LogCapture log;
    // Column 17 is the last one read, so 18 pixels is the least that works. At 17 the four rows
    // give nothing at all rather than palettes with a field missing, while the extra columns of a
    // 20-wide image are ignored.
    EXPECT_TRUE(ColorPalette::readPalettes(fixtureImage(4, 17)).empty());
    EXPECT_TRUE(log.hasPrefix("palette image is 17 pixels wide"));
    EXPECT_EQ(ColorPalette::readPalettes(fixtureImage(2, 20)).size(), 2u);
}

TEST(ColorPaletteImage, CyclingWrapsPastTheLastRowAndTheLightCycleWalksOneToFour) {
    struct Case {
        int from;
        int next;
        int nextLightOnly;
    };
    // The plain cycle also brings an index already past the end back to 0, as 8 of 8 shows. The
    // light cycle adds one and takes off four, once, when the result is above four: 4 becomes 5
    // and then 1, 7 becomes 8 and then 4, and 8 becomes 9 and then 5.
    const Case cases[] = {{0, 1, 1}, {1, 2, 2}, {3, 4, 4}, {4, 5, 1},
                          {6, 7, 3}, {7, 0, 4}, {8, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(ColorPalette::nextIndex(c.from, 8), c.next);
        EXPECT_EQ(ColorPalette::nextLightOnlyIndex(c.from), c.nextLightOnly);
    }
}

// A headless scene with a palette component reading an eight-row fixture (row 4 hides the
// grid) and the plain settings store, both in a temporary folder.
class PaletteWorld {
  public:
    PaletteWorld() {
        GameObject& c = scene().create("Main Camera");
        c.tag = "MainCamera";
        camera = &c.add<Camera>();
        // The image and the assets folder are set up here, before a test can add the palette
        // component that reads them. A test that wants the image gone removes it between this
        // point and start().
        EXPECT_TRUE(savePng(fixtureImage(8, 18, 4), dir / "palettes.png"));
        scene().setAssetsDir(dir.path());
    }

    Scene& scene() { return h.scene(); }
    // The tag is what the palette goes by when it recolours; an empty one makes an element that
    // must be reached some other way or left alone.
    SpriteRenderer& sprite(const std::string& name, const std::string& tag, Color c) {
        GameObject& o = scene().create(name);
        o.tag = tag;
        return addSprite(o, {1, 1}, c, 0);
    }
    TextRenderer& label(const std::string& name, const std::string& tag, Color c) {
        GameObject& o = scene().create(name);
        o.tag = tag;
        return addText(o, name, 0.3f, c, 0);
    }

    // The component, with `stored` in the settings file first; not started yet.
    ColorPalette& add(std::optional<int> stored) {
        // The number goes to disk through a store of its own, which is saved and gone before the
        // component's store opens the same file.
        if (stored) {
            PlainSettingsStore s(settingsPath());
            s.setInt("palette", *stored);
            s.save();
        }
        // The component keeps a pointer to this store, and a second call would replace the store
        // under it, so a world takes one palette component.
        store.emplace(settingsPath());
        ColorPalette& p = scene().create("ColorPalette").add<ColorPalette>();
        p.settings = &*store;
        // Two pairs of icons, a coloured and a white one in each; the palette shows one of a pair
        // and hides the other.
        p.colorGPGS = &scene().create("colorGPGS");
        p.whiteGPGS = &scene().create("whiteGPGS");
        p.colorLeaderboards = &scene().create("colorLeaderboards");
        p.whiteLeaderboards = &scene().create("whiteLeaderboards");
        return p;
    }
    // Adds the component and runs a frame so it wakes and starts.
    ColorPalette& start(std::optional<int> stored) {
        ColorPalette& p = add(stored);
        h.step();
        return p;
    }
    std::filesystem::path settingsPath() const { return dir / "Settings.json"; }
    // What a fresh start would read back from disk.
    std::optional<int> onDisk() const {
        PlainSettingsStore s(settingsPath());
        // Tells a number that was not stored apart from whatever getInt would give for a missing
        // key.
        if (!s.hasKey("palette")) return std::nullopt;
        return s.getInt("palette");
    }
    // The name must exist in the scene, since the result of find() is used unchecked. Hidden icons
    // are looked up this way too.
    bool active(const std::string& name) { return scene().find(name)->activeSelf(); }

    // Declared before the harness and the store, so the folder is destroyed after both.
    TempDir dir;
    HeadlessHarness h;
    Camera* camera = nullptr;
    std::optional<PlainSettingsStore> store;
};

TEST(ColorPalette, TheStoredNumberPicksThePaletteAndTheIcons) {
    struct Case {
        std::optional<int> stored;
        int shown;
        bool colorIcons;
        std::optional<int> storedAfter;
    };
    // The icons follow the palette shown, not the number stored: palettes 1 and 4 take the
    // coloured ones, 0, 5 and 7 the white ones, and a stored 8 shows palette 1 and so its coloured
    // icons.
    const Case cases[] = {
        {std::nullopt, 1, true, 1},  // nothing stored: the default, now kept
        {0, 0, false, 0},           {1, 1, true, 1}, {4, 4, true, 4}, {5, 5, false, 5},
        {7, 7, false, 7},           {8, 1, true, 8},  // past the last row: the default shows, the
                                                      // number stays
        {-3, 1, true, -3},                            // nonsense from a hand-edited file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
        // A new world for each case, so the settings file of one cannot reach the next.
        PaletteWorld fresh;
        ColorPalette& p = fresh.start(c.stored);
        EXPECT_EQ(p.curPalette, c.shown);
        EXPECT_EQ(fresh.active("colorGPGS"), c.colorIcons);
        EXPECT_EQ(fresh.active("whiteGPGS"), !c.colorIcons);
        EXPECT_EQ(fresh.active("colorLeaderboards"), c.colorIcons);
        EXPECT_EQ(fresh.active("whiteLeaderboards"), !c.colorIcons);
        EXPECT_EQ(fresh.onDisk(), c.storedAfter);
        expectSameColor(fresh.camera->background, cell(c.shown, 0, 200));
    }
}

TEST(ColorPalette, ApplyingAPaletteRecoloursEveryTaggedElementAndKeepsTheChoice) {
    PaletteWorld w;
    SpriteRenderer& light = w.sprite("a8", "LightTile", Color::white());
    SpriteRenderer& dark = w.sprite("b8", "DarkTile", Color::white());
    // The starting alphas differ from one another and from the palette's, so the checks below can
    // tell an alpha that was kept from one that was taken over.
    TextRenderer& plain = w.label("title", "Text", Color::white().withAlpha(0.5f));
    TextRenderer& inverted = w.label("onBacking", "InvertedText", Color::white().withAlpha(0.25f));
    SpriteRenderer& ui = w.sprite("icon", "UI", Color::white().withAlpha(0.1f));
    SpriteRenderer& invUi = w.sprite("iconOnBacking", "InvertedUI", Color::white().withAlpha(0.3f));
    SpriteRenderer& backing = w.sprite("backing", "ColoredBacking", Color::white());
    SpriteRenderer& untagged = w.sprite("backup", "", Color::white().withAlpha(0.6f));
    SpriteRenderer& blocker = w.sprite("attemptsBlocker", "", Color::white());
    SpriteRenderer& other = w.sprite("other", "", Color::white());

    struct Square {
        std::string name;
        Color tile, legalMove;
    };
    std::vector<Square> squares;
    ColorPalette& p = w.add(1);
    // Has no tag, so this list is its way to the inverted text colour.
    p.invertedUIBackup = {&untagged};
    p.attemptsBlocker = &blocker;
    // Called once for each tile with the colour meant for it. The hook paints the tile itself and
    // notes the order of the calls.
    p.setSquareColors = [&](GameObject& sq, Color tile, const ColorPalette::Palette& pal) {
        squares.push_back({sq.name, tile, pal.tileLegalMove});
        sq.get<SpriteRenderer>()->color = tile;
    };
    int changes = 0;
    // Added before the first frame, so painting at start counts as well: palette 1 at start, 2 by
    // message and 3 by direct call make the three changes.
    p.PaletteChanged.push_back([&](const ColorPalette::Palette&) { ++changes; });
    w.h.step();
    w.scene().send("ColorPalette", "nextPalette");
    // Drops the tiles noted for palettes 1 and 2, so the two entries checked below come from
    // palette 3 alone.
    squares.clear();
    p.nextPalette();
    ASSERT_EQ(p.curPalette, 3);
    EXPECT_EQ(changes, 3);
    expectSameColor(w.scene().mainCamera()->background, cell(3, 0, 200));
    expectSameColor(light.color, cell(3, 1, 201));
    expectSameColor(dark.color, cell(3, 2, 202));
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_EQ(squares[0].name, "b8");  // dark squares first
    expectSameColor(squares[0].tile, cell(3, 2, 202));
    expectSameColor(squares[1].tile, cell(3, 1, 201));
    expectSameColor(squares[1].legalMove, cell(3, 5, 205));
    expectSameColor(plain.color, cell(3, 15, 255).withAlpha(0.5f));
    expectSameColor(inverted.color, cell(3, 16, 255).withAlpha(0.25f));
    expectSameColor(ui.color, cell(3, 15, 215));  // the palette's own alpha
    expectSameColor(invUi.color, cell(3, 16, 255).withAlpha(0.3f));
    expectSameColor(untagged.color, cell(3, 16, 255).withAlpha(0.6f));
    expectSameColor(backing.color, cell(3, 0, 200));
    // Red, green and blue come from the background column, but the alpha is 0.858 and not that
    // column's 200.
    expectSameColor(blocker.color, cell(3, 0, 255).withAlpha(0.858f));
    // Neither tagged nor handed to the component, so it must keep its colour.
    EXPECT_EQ(other.color, Color::white());
    EXPECT_EQ(w.onDisk(), 3);
}

TEST(ColorPalette, GridLabelsHideWhenTheGridColourIsClearAndComeBackAfter) {
    PaletteWorld w;
    TextRenderer& file = w.label("file_a", "Grid", Color::white());
    ColorPalette& p = w.start(3);
    // The label has to be showing first, or finding it hidden after the next palette would prove
    // nothing.
    ASSERT_TRUE(file.enabled());
    expectSameColor(file.color, cell(3, 10, 210));

    p.nextPalette();  // row 4 has a clear grid colour
    EXPECT_FALSE(file.enabled());
    EXPECT_TRUE(w.scene().find("file_a")->activeSelf());  // only the label, not its object

    p.nextPalette();
    EXPECT_TRUE(file.enabled());
    expectSameColor(file.color, cell(5, 10, 210));
}

TEST(ColorPalette, CyclingPastTheLastRowReturnsToTheFirstAndIsRemembered) {
    PaletteWorld w;
    ColorPalette& p = w.start(7);
    // Row 7 is the last of eight, so this wraps to 0.
    p.nextPalette();
    EXPECT_EQ(p.curPalette, 0);
    EXPECT_EQ(w.onDisk(), 0);
    expectSameColor(w.camera->background, cell(0, 0, 200));
    // Five steps of the light cycle from 0 go 1, 2, 3, 4 and back to 1, so the dark palette 0 is
    // left and not entered again.
    p.nextPaletteLightOnly();
    p.nextPaletteLightOnly();
    w.scene().send("ColorPalette", "nextPaletteLightOnly");
    p.nextPaletteLightOnly();
    p.nextPaletteLightOnly();
    EXPECT_EQ(p.curPalette, 1);
}

TEST(ColorPalette, AMissingImageFallsBackToOneBuiltInPalette) {
    PaletteWorld w;
    // The fixture has already written the image, so it is removed before start() makes the
    // component look for it.
    std::filesystem::remove(w.dir / "palettes.png");
    LogCapture log;
    ColorPalette& p = w.start(1);
    EXPECT_EQ(p.paletteCount(), 1);
    EXPECT_EQ(p.curPalette, 0);
    EXPECT_TRUE(log.has("no palettes in palettes.png: using the built-in one"));
    EXPECT_EQ(w.onDisk(), 1);  // the choice outlives a broken install
    // With a single palette the next index wraps straight back to 0.
    p.nextPalette();
    EXPECT_EQ(p.curPalette, 0);
}

}  // namespace
}  // namespace askew
