// Writes contact sheets of the develop pipeline: the test chart and a
// synthetic landscape, each row one adjustment at its low value, neutral and
// its high value, as PNG pages into the folder given.
//   contact_sheet OUTPUT_FOLDER [IP_DAT]
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "imageprocess/copy_blend.h"
#include "imageprocess/startup.h"
#include "tools/develop_scenes.h"

namespace {

// Lays out rendered thumbnails on labelled pages and saves them as PNG files. main loads the data
// pack, builds two scenes and opens a session on each; WriteSheets then goes through the
// adjustment list, seven rows to a page, with RenderThumb producing each picture and DrawText the
// labels. A failure at any step stops the remaining work and becomes exit code 1. All positions on
// a page derive from the sizes here.
constexpr int kThumbWidth = 360, kThumbHeight = 240, kLabelWidth = 300, kGap = 6, kRowsPerPage = 7;

// A 5 x 7 pixel font: one byte per row, the low five bits from left to right.
struct Glyph {
    char c;
    unsigned char rows[7];
};
// Bit 16 is the leftmost column: the top row of A is 14, binary 01110, which lights the three
// middle columns. Letters appear in upper case only, matching the conversion in DrawText.
constexpr Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'+', {0, 4, 4, 31, 4, 4, 0}},
    {'.', {0, 0, 0, 0, 0, 12, 12}},
};

// Writes `text` (upper-cased) at (x, y) in white, each font pixel 2 x 2.
void DrawText(CImageDataInfo& page, int x, int y, const std::string& text) {
    // A character without a glyph, such as a space, draws nothing but still takes its 12 pixels.
    for (char raw : text) {
        const char c = char(std::toupper(static_cast<unsigned char>(raw)));
        for (const Glyph& g : kFont) {
            if (g.c != c) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (!(g.rows[row] & (16 >> col))) continue;
                    // k counts through the 2 x 2 block: its low bit is the x offset and its high
                    // bit the y offset, so k = 2 is the lower left pixel.
                    for (int k = 0; k < 4; ++k) {
                        const int px = x + col * 2 + (k & 1), py = y + row * 2 + (k >> 1);
                        // Clips at the right and bottom edges only; x and y must not be negative.
                        if (px < page.width && py < page.height)
                            std::fill_n(page.GetPixels() + int64_t(py) * page.stride + px * 3, 3,
                                        uint8_t(235));
                    }
                }
        }
        // Ten pixels of glyph and two of space. From x = 8, 24 characters fit before the
        // thumbnails start at 300.
        x += 12;
    }
}

std::string ValueText(double v) {
    char text[32];
    // The sign is printed for positive values too: 0.5 gives +0.5 and 0 gives +0.
    std::snprintf(text, sizeof text, "%+g", v);
    return text;
}

// Renders the scene with one adjustment at `value` (none when `adjustment` is
// null) and converts it to 8-bit sRGB.
bool RenderThumb(scenes::DevelopSession& session, const scenes::Adjustment* adjustment, double value,
                 CImageDataInfo& out) {
    DEVELOP_PARAMS params;
    REGION_PARAMS global;
    // Starts from the defaults on every call, so no adjustment carries over into the next
    // thumbnail.
    session.Defaults(params, global);
    if (adjustment) {
        adjustment->apply(value, params, global);
        // Comes after apply, because the preparation is given the adjusted parameters.
        if (adjustment->needs_dehaze_maps && !session.PrepareDehaze(params)) return false;
    }
    CImageDataInfo developed;
    return session.Render(params, &global, 1, developed) && scenes::ToSrgb(developed, out, 1);
}

bool WriteSheets(const std::string& folder, const char* scene, scenes::DevelopSession& session) {
    const std::vector<scenes::Adjustment>& adjustments = scenes::Adjustments();
    CImageDataInfo neutral;
    // The neutral picture does not depend on the adjustment, so one rendering serves every row.
    if (!RenderThumb(session, nullptr, 0, neutral)) return false;
    // Rounds up: 15 adjustments give (15 + 6) / 7 = 3 pages, the last with a single row. An empty
    // list gives no pages and still counts as success.
    const int pages = int(adjustments.size() + kRowsPerPage - 1) / kRowsPerPage;
    for (int page_index = 0; page_index < pages; ++page_index) {
        const int first = page_index * kRowsPerPage;
        const int rows = std::min<int>(kRowsPerPage, int(adjustments.size()) - first);
        // The top 30 pixels hold the column titles. A full page is 300 + 3 * 366 = 1398 wide and
        // 30 + 7 * 246 = 1752 high.
        CImageDataInfo page(kLabelWidth + 3 * (kThumbWidth + kGap), 30 + rows * (kThumbHeight + kGap), 3, 1,
                            IMAGE_STORAGE_BUFFER);
        // Filled row by row through the stride, which may be larger than width * 3.
        for (int y = 0; y < page.height; ++y)
            std::fill_n(page.GetPixels() + int64_t(y) * page.stride, page.width * 3, 40);
        DrawText(page, kLabelWidth, 8, "LOW");
        DrawText(page, kLabelWidth + kThumbWidth + kGap, 8, "NEUTRAL");
        DrawText(page, kLabelWidth + 2 * (kThumbWidth + kGap), 8, "HIGH");
        for (int r = 0; r < rows; ++r) {
            const scenes::Adjustment& a = adjustments[size_t(first + r)];
            const int top = 30 + r * (kThumbHeight + kGap);
            DrawText(page, 8, top + 8, a.name);
            DrawText(page, 8, top + 30, ValueText(a.low) + " " + ValueText(a.high));
            CImageDataInfo low, high;
            if (!RenderThumb(session, &a, a.low, low) || !RenderThumb(session, &a, a.high, high)) {
                std::fprintf(stderr, "%s: %s failed\n", scene, a.name);
                return false;
            }
            // In column order; the columns start at x = 300, 666 and 1032. They are copied after
            // the labels, so they cover any label text that runs past 300.
            const CImageDataInfo* thumbs[3] = {&low, &neutral, &high};
            for (int k = 0; k < 3; ++k)
                ImageProcess::CopyImageRect(*thumbs[k], page, kLabelWidth + k * (kThumbWidth + kGap), top, 0,
                                            0, kThumbWidth, kThumbHeight);
        }
        // Pages are numbered from 1, as in contact_chart_1.png. Pages saved before a later failure
        // stay in the folder.
        const std::string path = folder + "/contact_" + scene + "_" + std::to_string(page_index + 1) + ".png";
        if (!scenes::WritePng(path, page)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        std::printf("%s\n", path.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // argc includes the program name, so this allows one or two arguments; wrong usage exits with
    // 2, a failed run with 1.
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: contact_sheet OUTPUT_FOLDER [IP_DAT]\n");
        return 2;
    }
    static ImageProcess::IPConfigs configs;
    try {
        // Without a second argument, ip.dat is looked up relative to the current folder.
        ImageProcess::Initialize(&configs, argc == 3 ? argv[2] : "ip.dat");
    } catch (...) {
        std::fprintf(stderr, "cannot load the data pack\n");
        return 1;
    }
    CImageDataInfo chart, landscape;
    scenes::MakeChart(chart, kThumbWidth, kThumbHeight, 2);
    scenes::MakeLandscape(landscape, kThumbWidth, kThumbHeight, 2);
    scenes::DevelopSession chart_session, landscape_session;
    // Evaluated left to right and stopped at the first failure: both sessions must open before any
    // page is written, and a failed chart leaves the landscape out. Uninitialize runs either way.
    const bool ok = chart_session.Open(chart) && landscape_session.Open(landscape) &&
                    WriteSheets(argv[1], "chart", chart_session) &&
                    WriteSheets(argv[1], "landscape", landscape_session);
    ImageProcess::Uninitialize();
    return ok ? 0 : 1;
}
