#pragma once
// Recolours the whole screen from one row of the palette image. Elements take part by tag
// (the names in paletteTag below), or with a PaletteTint for colours mixed from the palette;
// the chosen palette number is kept in the plain settings store under "palette".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "persistence/settings_store.h"
#include "platform/component.h"
#include "platform/image.h"
#include "platform/renderers.h"

namespace askew {

class PaletteTint;

// The tags the palette looks for.
namespace paletteTag {
inline constexpr const char* LightTile = "LightTile";
inline constexpr const char* DarkTile = "DarkTile";
// Texts, and sprites drawn like text (soft backdrops), in the text colour at their own
// alpha; a tagged button takes the text colour as its ink over the background.
inline constexpr const char* Text = "Text";
inline constexpr const char* InvertedText = "InvertedText";
inline constexpr const char* UI = "UI";  // sprites in the text colour, alpha included
inline constexpr const char* InvertedUI = "InvertedUI";
inline constexpr const char* Grid = "Grid";  // coordinate labels; hidden by a clear grid colour
inline constexpr const char* ColoredBacking = "ColoredBacking";
}  // namespace paletteTag

class ColorPalette : public Component {
  public:
    // One row of the image; each field names the column it is read from.
    struct Palette {
        Color cameraBg;            // 0
        Color tileLight;           // 1
        Color tileDark;            // 2
        Color tileRecentMove;      // 4
        Color tileLegalMove;       // 5
        Color selectedPieceColor;  // 6
        Color checkedPieceColor;   // 7
        Color tookPieceColor;      // 8
        Color tileGrid;            // 10: alpha 0 hides the coordinate labels
        Color whiteOutline;        // 11
        Color whiteCore;           // 12
        Color blackOutline;        // 13
        Color blackCore;           // 14
        Color textColor;           // 15
        Color invertedTextColor;   // 16
        Color coloredTextColor;    // 17
    };

    static constexpr int kMinImageWidth = 18;
    static constexpr int kDefaultPalette = 1;
    static constexpr float kBlockerAlpha = 0.858f;
    static constexpr const char* kSettingsKey = "palette";

    // One palette per pixel row, the top row first; nothing (and a log line) for an image
    // narrower than the columns read.
    static std::vector<Palette> readPalettes(const Image& image);
    // The palettes of the image file; one built-in palette (and a log line) when it cannot be
    // read, so the game still shows.
    static std::vector<Palette> loadPalettes(const std::filesystem::path& image);
    // Palette `n` of the image file, or the one shown instead of a number that does not exist.
    static Palette loadPalette(const std::filesystem::path& image, int32_t n);
    // Palette `n` of `count`, or the one shown instead of a number that does not exist.
    static int32_t shownIndex(int32_t n, int count);
    // The colour icons belong to the light palettes 1-4; every other palette shows white.
    static bool showsColorIcons(int palette) { return palette >= 1 && palette <= 4; }
    // What the options page calls palette `n` (the rows of the image, in order).
    static std::string paletteName(int n);
    // The palette after `n` in the full cycle and in the light-only one (1, 2, 3, 4, 1).
    static int nextIndex(int n, int count) { return n + 1 >= count ? 0 : n + 1; }
    static int nextLightOnlyIndex(int n) { return n >= 4 ? n - 3 : n + 1; }
    // The palette number stored in `store` ("palette", default 1).
    static int32_t storedPalette(const SettingsStore* store);

    // The palette image under the scene's assets folder; read when the component wakes.
    std::string image = "palettes.png";
    // The plain settings store; without one the choice lasts until the app closes.
    SettingsStore* settings = nullptr;

    std::vector<Palette> palettes;
    int32_t curPalette = kDefaultPalette;

    // Linked by tag when the component starts.
    std::vector<GameObject*> lightTiles, darkTiles, text, invertedText, UI, invertedUI, grid,
        backings;
    std::vector<PaletteTint*> tints;
    // Sprites that take the inverted colour without carrying the tag.
    std::vector<SpriteRenderer*> invertedUIBackup;
    SpriteRenderer* attemptsBlocker = nullptr;
    GameObject* colorGPGS = nullptr;
    GameObject* whiteGPGS = nullptr;
    GameObject* colorMoreGames = nullptr;
    GameObject* whiteMoreGames = nullptr;
    GameObject* colorAchievements = nullptr;
    GameObject* whiteAchievements = nullptr;
    GameObject* colorLeaderboards = nullptr;
    GameObject* whiteLeaderboards = nullptr;

    // The board's squares keep mark colours of their own: when set, this paints each tile
    // (its object, its tile colour, the palette) in place of a plain recolouring.
    std::function<void(GameObject& square, Color tile, const Palette&)> setSquareColors;
    // Run after every change, for elements that derive their look from the palette.
    std::vector<std::function<void(const Palette&)>> PaletteChanged;

    // The live palette component of the process, or nullptr.
    static ColorPalette* instance();
    ~ColorPalette() override;

    void awake() override;
    void start() override;

    // Finds the tagged elements again (after building more of the scene).
    void linkTaggedElements();
    void setPaletteColors(int32_t n);
    void nextPalette() { setPaletteColors(nextIndex(curPalette, paletteCount())); }
    void nextPaletteLightOnly() { setPaletteColors(nextLightOnlyIndex(curPalette)); }
    int paletteCount() const { return static_cast<int>(palettes.size()); }
    const Palette& current() const;

  private:
    void showIcons(bool colored);
    void colorTiles(const std::vector<GameObject*>& tiles, Color tile, const Palette& p);
    static void ink(const std::vector<GameObject*>& objects, Color ink, const Palette& p);
};

// How far apart two colours read, as the ratio of their relative luminances (each + 0.05):
// 1 for the same colour, 21 for black on white. Alpha is ignored; blend first with `over`.
float contrastRatio(Color a, Color b);
// `ink` with its alpha laid over an opaque `ground`.
Color over(Color ink, Color ground);

// A colour the tags cannot express, kept in step with the palette: `color`, mixed by
// `amount` into `ground` when one is named, at `alpha` (none: the renderer keeps its own).
// A card a shade off the background, a knob in the selection colour.
class PaletteTint : public Component {
  public:
    using Field = Color ColorPalette::Palette::*;
    Field color = &ColorPalette::Palette::textColor;
    Field ground = nullptr;
    float amount = 1;
    std::optional<float> alpha;

    Color colorIn(const ColorPalette::Palette& p) const;
    void apply(const ColorPalette::Palette& p);
};

// Tints the renderers of `obj` from the palette: the field alone, or mixed into a ground.
PaletteTint& tintFromPalette(GameObject& obj, PaletteTint::Field color,
                             std::optional<float> alpha = std::nullopt,
                             PaletteTint::Field ground = nullptr, float amount = 1);

}  // namespace askew
