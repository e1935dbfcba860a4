/*
 * Turns pixel rows of an image into palettes and repaints the scene from the chosen one. Waking
 * loads the rows; starting then gathers the tagged objects and tints and applies the stored
 * number. Later changes go through setPaletteColors too, which settles the number, stores it if
 * valid, paints the gathered lists and finally runs the callbacks. The lists hold plain pointers,
 * so they must be gathered again when the scene's objects change.
 */
#include "ui/color_palette.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "ui/zbutton.h"

namespace askew {
namespace {

// Holds the first component to wake; later ones do not replace it while it lives.
ColorPalette* gPalette = nullptr;

// Light parchment, used alone when the palette image cannot be read so the game still shows.
ColorPalette::Palette fallbackPalette() {
    ColorPalette::Palette p;
    p.cameraBg = Color::rgb(246, 239, 224);
    p.tileLight = Color::rgb(239, 221, 189);
    p.tileDark = Color::rgb(190, 145, 105);
    p.tileRecentMove = Color::rgb(214, 194, 106);
    p.tileLegalMove = Color::rgb(157, 196, 163);
    p.selectedPieceColor = Color::rgb(242, 209, 91);
    p.checkedPieceColor = Color::rgb(224, 107, 92);
    p.tookPieceColor = Color::rgb(224, 142, 85);
    p.tileGrid = Color::rgb(107, 79, 54, 200);
    p.whiteOutline = Color::rgb(34, 34, 34);
    p.whiteCore = Color::white();
    p.blackOutline = Color::rgb(34, 34, 34);
    p.blackCore = Color::rgb(238, 238, 238);
    p.textColor = Color::rgb(59, 46, 34);
    p.invertedTextColor = Color::white();
    p.coloredTextColor = Color::rgb(181, 83, 46);
    return p;
}

// Visits an object before its children, at any depth, and appends to what the list already holds.
void collectTints(GameObject& o, std::vector<PaletteTint*>& out) {
    for (PaletteTint* t : o.getAll<PaletteTint>()) out.push_back(t);
    for (const auto& child : o.children()) collectTints(*child, out);
}

// Callers must name R, as in forEachRenderer<SpriteRenderer>, because it cannot be deduced from a
// lambda passed as a std::function.
template <class R>
void forEachRenderer(const std::vector<GameObject*>& objects, const std::function<void(R&)>& f) {
    for (GameObject* o : objects)
        for (R* r : o->getAll<R>()) f(*r);
}

}  // namespace

std::vector<ColorPalette::Palette> ColorPalette::readPalettes(const Image& img) {
    std::vector<Palette> out;
    // Column 17 is the last one read, so 18 pixels is the smallest width that keeps every read
    // inside the row.
    if (img.width < kMinImageWidth) {
        log("palette image is " + std::to_string(img.width) + " pixels wide, needs " +
            std::to_string(kMinImageWidth));
        return out;
    }
    for (int y = 0; y < img.height; ++y) {
        auto at = [&](int x) { return img.pixel(x, y); };
        // The values fill the Palette fields in declaration order, and columns 3 and 9 are
        // skipped. Inserting or moving a field without changing this list would silently shift the
        // colours after it.
        out.push_back({at(0), at(1), at(2), at(4), at(5), at(6), at(7), at(8), at(10), at(11),
                       at(12), at(13), at(14), at(15), at(16), at(17)});
    }
    return out;
}

int32_t ColorPalette::storedPalette(const SettingsStore* store) {
    // The number is returned as stored, without a range check; setPaletteColors deals with one
    // that has no row.
    return store ? store->getInt(kSettingsKey, kDefaultPalette) : kDefaultPalette;
}

ColorPalette* ColorPalette::instance() {
    return gPalette;
}

ColorPalette::~ColorPalette() {
    // Destroying a second component must not unregister the first.
    if (gPalette == this) gPalette = nullptr;
}

void ColorPalette::awake() {
    if (gPalette == nullptr) gPalette = this;
    palettes = loadPalettes(scene().assetsDir() / image);
    gameObject().setAction("nextPalette", [this](const std::string&) { nextPalette(); });
    gameObject().setAction("nextPaletteLightOnly",
                           [this](const std::string&) { nextPaletteLightOnly(); });
}

void ColorPalette::start() {
    // Linking has to come first, since setPaletteColors paints only objects already in the lists.
    linkTaggedElements();
    setPaletteColors(storedPalette(settings));
}

std::vector<ColorPalette::Palette> ColorPalette::loadPalettes(const std::filesystem::path& image) {
    std::vector<Palette> out;
    if (std::optional<Image> img = loadPng(image)) out = readPalettes(*img);
    // An unreadable file, a narrow image and an image without rows all end here, so the result
    // holds at least one palette. loadPalette relies on that when it indexes.
    if (out.empty()) {
        log("no palettes in " + image.filename().string() + ": using the built-in one");
        out.push_back(fallbackPalette());
    }
    return out;
}

ColorPalette::Palette ColorPalette::loadPalette(const std::filesystem::path& image, int32_t n) {
    std::vector<Palette> all = loadPalettes(image);
    return all[static_cast<std::size_t>(shownIndex(n, static_cast<int>(all.size())))];
}

// With 8 palettes, 3 stays 3 while 9 and -1 become 1. With a single palette the default 1 does not
// exist either, so the answer is 0.
int32_t ColorPalette::shownIndex(int32_t n, int count) {
    if (n >= 0 && n < count) return n;
    return kDefaultPalette < count ? kDefaultPalette : 0;
}

void ColorPalette::linkTaggedElements() {
    Scene& s = scene();
    lightTiles = s.findAllWithTag("LightTile");
    darkTiles = s.findAllWithTag("DarkTile");
    text = s.findAllWithTag("Text");
    invertedText = s.findAllWithTag("InvertedText");
    UI = s.findAllWithTag("UI");
    invertedUI = s.findAllWithTag("InvertedUI");
    grid = s.findAllWithTag("Grid");
    backings = s.findAllWithTag("ColoredBacking");
    // The tag lists are replaced by assignment, but collectTints appends, so without this a second
    // call would list each tint twice.
    tints.clear();
    for (const auto& root : s.roots()) collectTints(*root, tints);
}

// The fallback covers the time before the palettes are loaded, when curPalette is already 1 but
// the vector is empty. It is static so that the returned reference stays valid; otherwise the
// reference points into palettes and lasts only until that vector changes.
const ColorPalette::Palette& ColorPalette::current() const {
    static const Palette fallback = fallbackPalette();
    if (curPalette < 0 || curPalette >= paletteCount()) return fallback;
    return palettes[static_cast<std::size_t>(curPalette)];
}

namespace {
// Undoes the sRGB encoding of a channel from 0 to 1, because luminance weights apply to linear
// light.
float linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float luminance(Color c) {
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}
}  // namespace

// Taking the larger luminance on top makes the order of the arguments irrelevant and the result at
// least 1. The added 0.05 also keeps the divisor above zero for black.
float contrastRatio(Color a, Color b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color over(Color ink, Color ground) {
    // The ink's alpha serves only as the mixing weight: black at alpha 0.25 over white gives an
    // opaque grey of 0.75 per channel.
    return lerp(ground, ink.withAlpha(1), ink.a).withAlpha(1);
}

// Names go by row position, so reordering the image's rows means reordering this list. Row 8, past
// the eight names, becomes "palette 8".
std::string ColorPalette::paletteName(int n) {
    static constexpr const char* kNames[] = {"slate",         "parchment", "mint",  "sky",
                                             "blossom",       "night",     "high contrast",
                                             "forest"};
    if (n >= 0 && n < static_cast<int>(std::size(kNames))) return kNames[n];
    return "palette " + std::to_string(n);
}

void ColorPalette::setPaletteColors(int32_t n) {
    if (n < 0 || n >= paletteCount()) {
        // A number from an older image with more rows, or a hand-edited store: show a palette
        // that exists and leave the stored number for a deliberate choice to replace.
        int32_t instead = kDefaultPalette < paletteCount() ? kDefaultPalette : 0;
        log("palette " + std::to_string(n) + " does not exist; showing " + std::to_string(instead));
        n = instead;
    } else if (settings) {
        // Reached only for a number that exists, including the one start applies, so a first run
        // writes the default to the store.
        settings->setInt(kSettingsKey, n);
        settings->save();
    }
    // current() looks the palette up through curPalette, so this must be set before the next line.
    curPalette = n;
    const Palette& p = current();
    showIcons(showsColorIcons(n));

    if (Camera* cam = scene().mainCamera()) cam->background = p.cameraBg;
    if (attemptsBlocker) attemptsBlocker->color = p.cameraBg.withAlpha(kBlockerAlpha);
    forEachRenderer<SpriteRenderer>(backings, [&](SpriteRenderer& r) { r.color = p.cameraBg; });
    colorTiles(darkTiles, p.tileDark, p);
    colorTiles(lightTiles, p.tileLight, p);

    // Texts keep their own alpha; so do the inverted sprites. Plain UI sprites take the
    // text colour whole.
    auto keepAlpha = [](Color c) { return [c](Renderer& r) { r.color = c.withAlpha(r.color.a); }; };
    ink(text, p.textColor, p);
    ink(invertedText, p.invertedTextColor, p);
    forEachRenderer<SpriteRenderer>(UI, [&](SpriteRenderer& r) { r.color = p.textColor; });
    forEachRenderer<SpriteRenderer>(invertedUI, keepAlpha(p.invertedTextColor));
    // Entries in this list are used without a null check, unlike attemptsBlocker above.
    for (SpriteRenderer* r : invertedUIBackup) keepAlpha(p.invertedTextColor)(*r);

    // The renderers are switched back on as well as off, so labels hidden by one palette return
    // with the next that has a visible grid colour.
    const bool gridShown = p.tileGrid.a > 0;
    forEachRenderer<Renderer>(grid, [&](Renderer& r) {
        r.setEnabled(gridShown);
        if (gridShown) r.color = p.tileGrid;
    });
    // Tints run after the tag lists, so an object with both ends up in its tint's colour. The
    // callbacks come last and see the scene already repainted; they must not add to PaletteChanged
    // while this loop walks it.
    for (PaletteTint* t : tints) t->apply(p);
    for (const auto& f : PaletteChanged) f(p);
}

void ColorPalette::ink(const std::vector<GameObject*>& objects, Color ink, const Palette& p) {
    for (GameObject* o : objects) {
        // A button receives the ink and the background it sits on through SetInk, and its
        // renderers are not painted directly here.
        if (auto* button = o->get<ZButton>()) {
            button->SetInk(ink, p.cameraBg);
            continue;
        }
        for (Renderer* r : o->getAll<Renderer>()) r->color = ink.withAlpha(r->color.a);
    }
}

void ColorPalette::colorTiles(const std::vector<GameObject*>& tiles, Color tile, const Palette& p) {
    for (GameObject* o : tiles) {
        // The hook replaces the plain recolouring entirely, so when set it must paint the tile
        // colour itself.
        if (setSquareColors) {
            setSquareColors(*o, tile, p);
        } else if (auto* r = o->get<SpriteRenderer>()) {
            r->color = tile;
        }
    }
}

// Either icon of a pair may be unset and is then skipped; when both exist, exactly one is made
// active.
void ColorPalette::showIcons(bool colored) {
    const std::pair<GameObject*, GameObject*> pairs[] = {{colorGPGS, whiteGPGS},
                                                         {colorMoreGames, whiteMoreGames},
                                                         {colorAchievements, whiteAchievements},
                                                         {colorLeaderboards, whiteLeaderboards}};
    for (auto [color, white] : pairs) {
        if (color) color->setActive(colored);
        if (white) white->setActive(!colored);
    }
}

Color PaletteTint::colorIn(const ColorPalette::Palette& p) const {
    // An amount of 0 gives the pure ground and 1 the pure colour; 0.25 lies a quarter of the way
    // from ground to colour. Without a ground the amount has no effect.
    Color c = ground ? lerp(p.*ground, p.*color, amount) : p.*color;
    return c;
}

void PaletteTint::apply(const ColorPalette::Palette& p) {
    const Color c = colorIn(p);
    for (Renderer* r : gameObject().getAll<Renderer>())
        r->color = c.withAlpha(alpha.value_or(r->color.a));
}

// Only records the settings and paints nothing yet. The colour appears at the next
// setPaletteColors after linkTaggedElements has found the tint, so one added after start needs
// both calls.
PaletteTint& tintFromPalette(GameObject& obj, PaletteTint::Field color, std::optional<float> alpha,
                             PaletteTint::Field ground, float amount) {
    auto& t = obj.add<PaletteTint>();
    t.color = color;
    t.alpha = alpha;
    t.ground = ground;
    t.amount = amount;
    return t;
}

}  // namespace askew
