// The shipped UI art: every file in assets/ui/README.md loads through the sprite library
// at its listed size, with transparency where its kind needs it, and the README covers
// the set the screens use and every PNG in the folder.
#include "engine/ui/Sprite.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace engine;
using namespace engine::ui;

namespace {

// Reads the README table into a list and checks the art from it. One test compares that list with
// a hard-coded set of names and sizes, then with the PNG files on disk. Another loads the listed
// images and hands each texture to CheckKind, which picks its alpha checks by the kind word in the
// row and reads the texture through Pixels. The last test leaves the README aside and compares a
// lookup by name with a direct load of the same file.
const std::string kUiDir = std::string(SKYCLIMB_ASSET_DIR) + "/ui";

struct Entry {
    std::string name;
    int width = 0, height = 0;
    std::string kind;
};

// The table rows of the README: | `Name.png` | WxH | kind | purpose |
std::vector<Entry> ReadmeEntries() {
    // A README that cannot be opened gives an empty list, not an error here, so both callers
    // assert that the list is not empty before they use it.
    std::ifstream in(kUiDir + "/README.md");
    std::vector<Entry> out;
    // A row starting "| `Abc.png` | 340x96 | icon |" yields the groups Abc, 340, 96 and icon.
    // Lines that do not match are skipped silently, which drops the header and separator, but also
    // a row whose name has an underscore or whose kind has a capital letter.
    std::regex row(R"(^\|\s*`([A-Za-z0-9]+)\.png`\s*\|\s*(\d+)x(\d+)\s*\|\s*([a-z]+)\s*\|)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) out.push_back({m[1], std::stoi(m[2]), std::stoi(m[3]), m[4]});
    }
    return out;
}

// Holds only a reference, so the texture must outlive it. Pixels are four bytes each in row order
// with alpha last: at width 256, pixel (3, 2) starts at (2 * 256 + 3) * 4 = 2060 and its alpha is
// byte 2063. Coordinates are not range checked.
struct Pixels {
    const UiTexture& t;
    int Alpha(int x, int y) const { return t.Pixels()[(static_cast<size_t>(y) * t.width + x) * 4 + 3]; }
    const uint8_t* At(int x, int y) const { return &t.Pixels()[(static_cast<size_t>(y) * t.width + x) * 4]; }
    // A result of 0 proves that the whole one-pixel border is transparent, since a single visible
    // pixel on any edge raises the maximum.
    int MaxBorderAlpha() const {
        int m = 0;
        for (int x = 0; x < t.width; ++x) m = std::max({m, Alpha(x, 0), Alpha(x, t.height - 1)});
        for (int y = 0; y < t.height; ++y) m = std::max({m, Alpha(0, y), Alpha(t.width - 1, y)});
        return m;
    }
    // The maximum proves that all four corners are clear when it is 0; the minimum below proves
    // that all four reach a given alpha.
    int MaxCornerAlpha() const {
        return std::max({Alpha(0, 0), Alpha(t.width - 1, 0), Alpha(0, t.height - 1), Alpha(t.width - 1, t.height - 1)});
    }
    int MinCornerAlpha() const {
        return std::min({Alpha(0, 0), Alpha(t.width - 1, 0), Alpha(0, t.height - 1), Alpha(t.width - 1, t.height - 1)});
    }
    int CentreAlpha() const { return Alpha(t.width / 2, t.height / 2); }
    // Shares of the pixels that are fully opaque, and of those that are light or dark.
    void Count(double& opaque, double& white, double& dark) const {
        // The three shares are all divided by the total pixel count, so white and dark can never
        // exceed opaque. Partly transparent pixels, such as soft edges and shadows, count only in
        // the total.
        size_t o = 0, w = 0, d = 0, n = static_cast<size_t>(t.width) * t.height;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = &t.Pixels()[i * 4];
            if (p[3] < 255) continue;
            ++o;
            if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200) ++w;
            // Dark goes by the channel sum, not by each channel: (120, 80, 60) sums to 260, below
            // 270, and counts although its red is above 90.
            if (p[0] + p[1] + p[2] < 3 * 90) ++d;
        }
        opaque = double(o) / n;
        white = double(w) / n;
        dark = double(d) / n;
    }
};

// Expects the caller to have checked the size and buffer length already, because the pixel reads
// rely on them. The checks here are non-fatal, so one run reports everything wrong with an image.
void CheckKind(const Entry& e, const UiTexture& t) {
    Pixels px{t};
    double opaque = 0, white = 0, dark = 0;
    px.Count(opaque, white, dark);
    if (e.kind == "glyph" || e.kind == "icon") {
        // Nothing clipped at the edges: outline and shadow stay inside the square.
        EXPECT_EQ(px.MaxBorderAlpha(), 0);
        // For a 128x128 icon of 16384 pixels, the two bounds allow roughly 1970 to 13100 opaque
        // ones.
        EXPECT_GT(opaque, 0.12) << "the shape should fill a fair part of its square";
        EXPECT_LT(opaque, 0.8);
        if (e.kind == "glyph") {
            EXPECT_GT(white, 0.06) << "a glyph is white";
            EXPECT_GT(dark, 0.04) << "with a dark outline";
        }
    } else if (e.kind == "opaque") {
        EXPECT_EQ(px.MaxCornerAlpha(), 0) << "rounded corners are transparent";
        EXPECT_EQ(px.CentreAlpha(), 255);
    } else if (e.kind == "translucent") {
        EXPECT_EQ(px.MaxCornerAlpha(), 0);
        // The target is 140.25 with a tolerance of 25.5, so alphas from 115 to 165 pass.
        EXPECT_NEAR(px.CentreAlpha(), 0.55 * 255, 0.1 * 255);
    } else if (e.kind == "glow") {
        EXPECT_EQ(px.MaxCornerAlpha(), 0);
        EXPECT_GE(px.CentreAlpha(), 240);
        // Fades out steadily from the centre to the rim, white all the way.
        int prev = 256;
        // Starting prev at 256 lets the first sample pass whatever its alpha. At width 256 the
        // samples run from x 128 to 248 in steps of 8, so the rim pixel at 255 needs its own check
        // after the loop. Colour is tested only where alpha is above zero, as it cannot be seen
        // elsewhere.
        for (int x = t.width / 2; x < t.width; x += 8) {
            int a = px.Alpha(x, t.height / 2);
            EXPECT_LE(a, prev) << "at x " << x;
            if (a > 0) {
                EXPECT_GE(px.At(x, t.height / 2)[0], 250);
            }
            prev = a;
        }
        EXPECT_EQ(px.Alpha(t.width - 1, t.height / 2), 0);
    } else if (e.kind == "vignette") {
        EXPECT_EQ(px.CentreAlpha(), 0);
        EXPECT_GE(px.MinCornerAlpha(), 128);
        EXPECT_LT(px.At(0, 0)[0] + px.At(0, 0)[1] + px.At(0, 0)[2], 3 * 60) << "the edges darken";
    } else {
        // A misspelt kind in the README fails here instead of leaving its image unchecked.
        ADD_FAILURE() << "unknown alpha kind " << e.kind;
    }
}

}  // namespace

TEST(IconSetTest, ReadmeListsTheScreensSetAndEveryFileInTheFolder) {
    auto entries = ReadmeEntries();
    ASSERT_FALSE(entries.empty()) << kUiDir << "/README.md has no table";
    std::map<std::string, Entry> byName;
    // On a repeated name emplace keeps the first row and returns false, so the size checks below
    // use the first one.
    for (auto& e : entries) EXPECT_TRUE(byName.emplace(e.name, e).second) << e.name << " listed twice";

    // What the screens ask for, at the size each one is drawn at.
    struct Want {
        const char* name;
        int w, h;
    };
    std::vector<Want> wanted;
    for (const char* n :
         {"IconPlay", "IconPause", "IconHome", "IconRestart", "IconSettings", "IconClose", "IconNext", "IconShop",
          "IconUpgrade", "IconOutfit", "IconDaily", "IconMusic", "IconSound", "IconHaptic", "IconPrivacy", "IconConsent",
          "IconJump", "IconLever", "IconZipline", "IconJetpack", "IconPogo", "IconHeight", "IconClock", "IconStamina",
          "IconCheck", "IconLock", "IconCoin", "IconSkipIt", "IconAd", "IconStar", "IconStarEmpty", "IconTrophy",
          "IconHeart", "IconSkull", "IconRateStar"})
        wanted.push_back({n, 128, 128});
    for (const char* n : {"Clue0", "Clue1", "Clue2", "Clue3", "Clue4"}) wanted.push_back({n, 160, 160});
    wanted.insert(wanted.end(), {{"PanelBG", 1100, 720},      {"PanelHeader", 760, 130}, {"ButtonGreen", 400, 130},
                                 {"ButtonBlue", 400, 130},    {"ButtonOrange", 400, 130}, {"ButtonRed", 400, 130},
                                 {"ButtonPurple", 400, 130},  {"ButtonRound", 150, 150}, {"ButtonRoundOrange", 150, 150},
                                 {"ButtonSquare", 180, 180},  {"Pill", 340, 96},         {"BarBG", 700, 44},
                                 {"BarFill", 700, 44},        {"SliderBG", 600, 28},     {"SliderFill", 600, 28},
                                 {"SliderKnob", 72, 72},      {"ToggleOn", 150, 76},     {"ToggleOff", 150, 76},
                                 {"Glow", 256, 256},          {"Vignette", 512, 288},    {"Logo", 1000, 260}});
    for (auto& w : wanted) {
        auto it = byName.find(w.name);
        if (it == byName.end()) {
            // Records the failure and moves on, so one run names all the missing entries.
            ADD_FAILURE() << w.name << " is not in the README";
            continue;
        }
        EXPECT_EQ(it->second.width, w.w) << w.name;
        EXPECT_EQ(it->second.height, w.h) << w.name;
    }

    std::set<std::string> files;
    // Looks at the top level of the folder only, and the extension must be lower case to count.
    for (auto& f : std::filesystem::directory_iterator(kUiDir))
        if (f.path().extension() == ".png") files.insert(f.path().stem().string());
    // Together the two loops check both directions, so the README and the folder must hold the
    // same names.
    for (auto& f : files) EXPECT_TRUE(byName.count(f)) << f << ".png is not in the README";
    for (auto& e : entries) EXPECT_TRUE(files.count(e.name)) << e.name << ".png is listed but missing";
}

TEST(IconSetTest, EveryListedImageLoadsAtItsSizeWithItsTransparency) {
    auto entries = ReadmeEntries();
    ASSERT_FALSE(entries.empty());
    for (auto& e : entries) {
        SCOPED_TRACE(e.name + " (" + e.kind + ")");
        auto sprite = SpriteLibrary::LoadFile(kUiDir + "/" + e.name + ".png", e.name);
        // Fatal, because the texture is dereferenced next. A failure here ends the test, and the
        // images after it in the list go unchecked.
        ASSERT_TRUE(sprite && sprite->texture);
        const UiTexture& t = *sprite->texture;
        ASSERT_EQ(t.width, e.width);
        ASSERT_EQ(t.height, e.height);
        ASSERT_EQ(t.Pixels().size(), static_cast<size_t>(t.width) * t.height * 4);
        // One texture pixel per canvas unit.
        EXPECT_EQ(sprite->NativeSize(), Vector2(float(e.width), float(e.height)));
        CheckKind(e, t);
    }
}

TEST(IconSetTest, ScreensFindTheArtByName) {
    SpriteLibrary::Clear();
    for (const char* name : {"IconCoin", "PanelBG", "ButtonGreen", "Clue4", "Logo"}) {
        auto s = SpriteLibrary::Find(name);
        ASSERT_TRUE(s) << name;
        ASSERT_TRUE(s->texture) << name;
        auto direct = SpriteLibrary::LoadFile(kUiDir + "/" + name + ".png", name);
        ASSERT_TRUE(direct);
        // Comparing the bytes and not the pointers works whether or not the two calls share a
        // texture, and still catches a name that leads to the wrong art.
        EXPECT_EQ(s->texture->Pixels(), direct->texture->Pixels()) << name;
    }
    SpriteLibrary::Clear();
}
