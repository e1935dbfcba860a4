// The share card of a won daily: the game-over panel's share control makes a PNG of the final
// board with the day's title, the moves and the tags, and hands it on with the share text.

#include <cstdlib>
#include <fstream>

#include "platform/image.h"
#include "progression/my_random.h"
#include "shell/share_card.h"
#include "tests/shell/shell_fixture.h"

namespace askew::testing {
namespace {

class ShareCardTest : public ShellFixture {
  protected:
    // The panel of a won game, revealed to its last line.
    void winAndReveal(const std::string& mode) {
        startMode(mode);
        board().moveScore = 7;
        board().handleGameOver(2);
        h().advance(8.f);
    }
    GameObject& shareButton() { return *h().scene().find("shareButton"); }
};

Image decoded(const std::vector<uint8_t>& png, const std::filesystem::path& file) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    const std::optional<Image> img = loadPng(file);
    return img.value_or(Image{});
}

int distance(Color a, Color b) {
    return std::abs(a.r8() - b.r8()) + std::abs(a.g8() - b.g8()) + std::abs(a.b8() - b.b8());
}

TEST_F(ShareCardTest, AWonDailySharesAPictureOfItsFinalBoardWithTheText) {
    winAndReveal("daily");
    ASSERT_TRUE(shareButton().activeInHierarchy());
    ASSERT_TRUE(h().tapObject(shareButton()));
    h().step();
    const auto& shared = h().device().sharedPictures;
    ASSERT_EQ(shared.size(), 1u);
    const MyRandom seeds(clock);
    const int32_t seed = seeds.getDailySeed(0);
    EXPECT_EQ(shared[0].fileName, "askew-daily-" + std::to_string(seed) + ".png");
    EXPECT_EQ(shared[0].text.rfind("I won in 7 moves on today's daily in Askew Chess! ", 0), 0u) << shared[0].text;
    EXPECT_NE(shared[0].text.find(seeds.getDayHashtag(seed)), std::string::npos);

    // The PNG: the card's size, the palette's ground in its corner, the board's squares in
    // their colours where the board has no piece, and ink where it has one.
    const std::vector<uint8_t>& png = shared[0].png;
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    const Image img = decoded(png, dataDir / "card.png");
    if (const char* dir = std::getenv("ASKEW_SCREENSHOT_DIR"); dir && *dir)
        std::filesystem::copy_file(dataDir / "card.png", std::filesystem::path(dir) / "share-card-daily.png",
                                   std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(img.width, kShareCardWidth);
    ASSERT_EQ(img.height, kShareCardHeight);
    const ColorPalette::Palette& pal = scene->palette->current();
    EXPECT_LT(distance(img.pixel(5, 5), pal.cameraBg), 6);
    // World to pixels: 6 x 7.5 units over 1080 x 1350, the board's centre 0.15 below the middle.
    const auto squarePixel = [&](int index, float dx, float dy) {
        const float x = (static_cast<float>(index % 8) - 3.5f + dx) * 0.6f, y = -0.15f + (3.5f - static_cast<float>(index / 8) + dy) * 0.6f;
        return img.pixel(static_cast<int>(540 + x * 180), static_cast<int>(675 - y * 180));
    };
    const auto& squares = board()._abstractBoard.squares();
    int emptyChecked = 0, piecesChecked = 0;
    for (int i = 0; i < 64; ++i) {
        const Color tile = (i % 8 + i / 8) % 2 == 0 ? pal.tileLight : pal.tileDark;
        if (squares[static_cast<std::size_t>(i)] == 0) {
            EXPECT_LT(distance(squarePixel(i, 0, 0), tile), 8) << "square " << i;
            ++emptyChecked;
        } else {
            // A piece's dark outline crosses its square somewhere along the middle row.
            bool ink = false;
            for (float dx = -0.4f; dx <= 0.4f && !ink; dx += 0.02f) ink = distance(squarePixel(i, dx, -0.1f), tile) > 150;
            EXPECT_TRUE(ink) << "square " << i << " holds " << int{squares[static_cast<std::size_t>(i)]};
            ++piecesChecked;
        }
    }
    EXPECT_GT(emptyChecked, 10);
    EXPECT_GE(piecesChecked, 2);

    // What the card says, as drawn into it.
    ShareCardContent card;
    card.title = seeds.getDayTitle(0);
    card.moves = 7;
    card.hashtag = seeds.getDayHashtag(seed);
    const auto cardScene = buildShareCardScene(card, pal, &h().scene().fonts(), h().scene().assetsDir());
    EXPECT_EQ(cardScene->find("moves")->get<TextRenderer>()->text, "won in 7 moves");
    EXPECT_EQ(cardScene->find("tags")->get<TextRenderer>()->text, "#askewchess " + seeds.getDayHashtag(seed));
    EXPECT_EQ(cardScene->find("title")->get<TextRenderer>()->text, "daily · " + seeds.getDayTitle(0));
    // The tags line is drawn in the palette's coloured text: some of its pixels carry it.
    int tagged = 0;
    for (int x = 200; x < 880; ++x)
        for (int y = 1280; y < 1300; ++y) tagged += distance(img.pixel(x, y), pal.coloredTextColor) < 60;
    EXPECT_GT(tagged, 50);
}

TEST_F(ShareCardTest, OnlyAWonDailyOrWeeklyOffersTheCard) {
    struct Case {
        const char* mode;
        int32_t result;
        bool offered;
    } cases[] = {{"weekly", 2, true}, {"daily", 1, false}, {"ranked", 2, false}, {"freeplay", 2, false}};
    for (const Case& c : cases) {
        startMode(c.mode);
        board().moveScore = 9;
        board().handleGameOver(c.result);
        h().advance(8.f);
        EXPECT_EQ(shareButton().activeInHierarchy(), c.offered) << c.mode << " " << c.result;
        if (c.offered) {
            ASSERT_TRUE(h().tapObject(shareButton()));
            h().step();
            ASSERT_FALSE(h().device().sharedPictures.empty());
            EXPECT_EQ(h().device().sharedPictures.back().fileName.rfind("askew-weekly-", 0), 0u);
        }
        scene->gameOver->hide();
        h().advance(1.f);
    }
}

}  // namespace
}  // namespace askew::testing
