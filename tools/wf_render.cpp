// Renders a watermark and frame model onto a photo, the way a saved file gets them:
//   wf_render MODEL.xml PHOTO OUT.png    the model read from MODEL.xml's root element, or
//                                        from a watermark preset (.znwmp) with its pictures
//   wf_render --sheet DIR                one cell per frame kind, photo shape, outline,
//                                        layer type, alignment, angle, tiling, shadow,
//                                        blend mode and the missing-picture placeholder,
//                                        on a synthetic photo; DIR/sheet.png and one
//                                        model file per cell
// Colours are sRGB throughout (the photo is converted to it on loading).
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/copy_blend.h"
#include "ui/framework/file_helpers.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"
#include "watermark/presets/resource_file.h"
#include "watermark/presets/wf_preset.h"
#include "watermark/render/compositing.h"
#include "watermark/render/drawing.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/render_model.h"
#include "watermark/wf_model_xml.h"

using namespace WatermarkFrame;
namespace fs = std::filesystem;

namespace {

// Gives the one profile that RenderOne loads the photo into and that both render paths hand to
// WFRenderModel, so loading and drawing agree on the colour space.
const ImageProcess::ColorProfile::Profile* Srgb() {
    return &ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB);
}

// Widens a UTF-8 string. Command-line arguments and filesystem paths pass through here before they
// reach the imaging and XML helpers, which take wide strings.
std::wstring Wide(const std::string& s) {
    std::wstring w;
    Utf8ToWide(s, w);
    return w;
}

bool Save(const CImageDataInfo& image, const fs::path& path) {
    return SaveImageAsPng(image, Wide(path.string()).c_str());
}

// A photo with something to see through every mode: a colour ramp, a dark and a light
// band and a grey disc.
void SyntheticPhoto(CImageDataInfo& photo, int w, int h) {
    // Three bytes per pixel in the order blue, green, red. Both w and h must be at least 2,
    // because the ramps divide by w - 1 and h - 1. Blue grows downwards from 0 to 255, red grows
    // to the right, and green climbs from 80 to 200 along the same axis.
    photo.Create(w, h, 3, 1);
    for (int y = 0; y < h; ++y) {
        unsigned char* p = photo.GetPixelPtr(0, y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = (unsigned char)(255 * y / (h - 1));
            p[1] = (unsigned char)(80 + 120 * x / (w - 1));
            p[2] = (unsigned char)(255 * x / (w - 1));
            // The bands and the disc overwrite the ramp, so they must come after it. For the 300 x
            // 200 photo the light band covers rows 0 to 24 and the dark one starts at row 151. The
            // disc has radius h / 5 = 40 around (90, 110) and so stays between them.
            if (y > h * 3 / 4) p[0] = p[1] = p[2] = 30;
            if (y < h / 8) p[0] = p[1] = p[2] = 230;
            const double dx = x - w * 0.3, dy = y - h * 0.55;
            if (dx * dx + dy * dy < h * h / 25.0) p[0] = p[1] = p[2] = 128;
        }
    }
}

// A picture with alpha: an orange disc with a blue ring on transparency, and a white
// bar from its centre to the right edge so that turns and mirrors show.
void SyntheticLogo(CImageDataInfo& logo, int side) {
    logo.Create(side, side, 4, 1);
    for (int y = 0; y < side; ++y) {
        unsigned char* p = logo.GetPixelPtr(0, y);
        for (int x = 0; x < side; ++x, p += 4) {
            // Distance from the centre in units of half the side, so r = 1 is the inscribed
            // circle. The added 0.5 measures from pixel centres and keeps the disc symmetric: with
            // side 96, columns 47 and 48 lie 0.5 to the left and right of the middle.
            const double r = std::hypot(x - side / 2.0 + 0.5, y - side / 2.0 + 0.5) / (side / 2.0);
            p[0] = r > 0.7 ? 220 : 20;
            p[1] = r > 0.7 ? 80 : 140;
            p[2] = r > 0.7 ? 30 : 250;
            p[3] = r < 1 ? 255 : 0;
            // Alpha is written along with the colour, so the bar stays opaque up to the edge even
            // where r has reached 1. With side 96 it covers rows 41 to 55 and columns 49 to 95. It
            // has to follow the disc, which would otherwise paint over it.
            if (x > side / 2 && std::abs(y - side / 2) < side / 12) p[0] = p[1] = p[2] = p[3] = 255;
        }
    }
}

// A frame picture: a wooden-brown border with a transparent window.
void SyntheticFramePicture(CImageDataInfo& frame, int w, int h) {
    frame.Create(w, h, 4, 1);
    for (int y = 0; y < h; ++y) {
        unsigned char* p = frame.GetPixelPtr(0, y);
        for (int x = 0; x < w; ++x, p += 4) {
            // The limits are exclusive: a 240 x 180 picture has its window at columns 41 to 199
            // and rows 31 to 149. The green byte runs through 70 to 109 along the diagonals, which
            // gives the border a grain that shows how it was scaled.
            const bool window = x > w / 6 && x < w - w / 6 && y > h / 6 && y < h - h / 6;
            p[0] = 30, p[1] = (unsigned char)(70 + (x + y) % 40), p[2] = 120;
            p[3] = window ? 0 : 255;
        }
    }
}

// Starts a text layer from the default settings. The scale of 20 is only a starting value that
// several cells replace.
WATERMARK_SETTINGS TextLayer(const wchar_t* text) {
    WATERMARK_SETTINGS l;
    l.type = 1;
    l.text = text;
    l.scale = 20;
    return l;
}

// One sheet entry. The name is used twice, as the label and, with its punctuation replaced, as the
// model's file name, so two names must not differ in punctuation alone.
struct Cell {
    std::string name;
    WF_SETTINGS model;
};

// Builds the list of models in the order they appear on the sheet. Both arguments are paths that
// the models store as text, so the pictures must be on disk by the time the cells are rendered.
std::vector<Cell> SheetCells(const std::wstring& logo, const std::wstring& frame_picture) {
    std::vector<Cell> cells;
    // Runs make before it returns and keeps no copy of it. That is why the lambdas in the loops
    // below may capture their loop counter by reference.
    auto add = [&](const std::string& name, const std::function<void(WF_SETTINGS&)>& make) {
        Cell c{name, {}};
        make(c.model);
        cells.push_back(std::move(c));
    };
    auto framed = [](WF_SETTINGS& m, int width, uint32_t color) {
        m.frame.top = m.frame.bottom = m.frame.left = m.frame.right = width;
        m.frame.color = color;
    };
    // The untouched default model, a baseline to compare the other cells with.
    add("plain", [](WF_SETTINGS&) {});
    add("frame 5%", [&](WF_SETTINGS& m) { framed(m, 50, 0xFF1E5AA0); });
    // Unequal sides make a photo that is wrongly centred, or a left side mixed up with the right,
    // easy to see. The left width is not set and keeps its default.
    add("frame l0 r100", [&](WF_SETTINGS& m) {
        m.frame.right = 100;
        m.frame.top = m.frame.bottom = 30;
        m.frame.color = 0xFF202020;
    });
    // The position in this list is the number stored in photo_shape, so the names must stay in the
    // order of that field's values, and the loop bound must match the list's length.
    const char* shapes[] = {"rectangle", "square", "ellipse", "round"};
    for (int s = 0; s < 4; ++s)
        add(std::string("shape ") + shapes[s], [&](WF_SETTINGS& m) {
            framed(m, 40, 0xFFF0F0F0);
            m.frame.photo_shape = s;
        });
    add("round corners 30", [&](WF_SETTINGS& m) {
        framed(m, 40, 0xFF303030);
        m.frame.roundness = 30;
    });
    add("outline frame", [&](WF_SETTINGS& m) {
        framed(m, 80, 0xFF000000);
        m.frame.outline_enable = 1;
        m.frame.outline_width = 10;
        m.frame.outline_offset = 50;
        m.frame.outline_color = 0xFFE0C060;
    });
    add("outline photo", [&](WF_SETTINGS& m) {
        framed(m, 80, 0xFF000000);
        // Index 2 in the shapes list is the ellipse. With a photo that is not rectangular, an
        // outline that follows the photo looks different from one that follows the frame.
        m.frame.photo_shape = 2;
        m.frame.outline_enable = 1;
        m.frame.outline_shape = 1;
        m.frame.outline_width = 10;
        m.frame.outline_offset = 30;
        m.frame.outline_color = 0xFFE0C060;
    });
    add("photo outline + shadow", [&](WF_SETTINGS& m) {
        framed(m, 120, 0xFFFFFFFF);
        m.frame.photo_outline_enable = 1;
        m.frame.photo_outline_width = 15;
        m.frame.photo_outline_color = 0xFF000000;
        m.frame.shadow_enable = 1;
        m.frame.shadow.radius = 30;
        m.frame.shadow.offset = 30;
        m.frame.shadow.opacity = 70;
    });
    add("image frame", [&](WF_SETTINGS& m) {
        m.frame.type = 1;
        m.frame.image_file = frame_picture;
        m.frame.aspect = 1;
        m.frame.scale = 130;
        m.frame.photo_on_top = 0;
    });
    add("image frame photo on top", [&](WF_SETTINGS& m) {
        m.frame.type = 1;
        m.frame.image_file = frame_picture;
        m.frame.scale = 140;
        m.frame.offset_h = 200;
        m.frame.photo_on_top = 1;
        m.frame.shadow_enable = 1;
    });
    add("missing picture", [&](WF_SETTINGS& m) {
        WATERMARK_SETTINGS l;
        l.type = 0;
        // This path must not exist, or the cell would no longer exercise the placeholder.
        l.file = L"/no/such/picture.png";
        l.scale = 40;
        m.layers.items.push_back(l);
    });
    const char* aligns[] = {"left", "center", "right"};
    for (int a = 0; a < 3; ++a)
        add(std::string("text ") + aligns[a], [&](WF_SETTINGS& m) {
            // Lines of unequal length, one of them starting with spaces, make the three alignments
            // distinguishable.
            WATERMARK_SETTINGS l = TextLayer(L"Lumivue\nline two is long\n  x");
            l.align = a;
            l.scale = 25;
            l.text_outline_enable = 1;
            l.text_outline_width = 30;
            m.layers.items.push_back(l);
        });
    add("text vertical", [&](WF_SETTINGS& m) {
        WATERMARK_SETTINGS l = TextLayer(L"first\nsecond");
        l.vertical = 1;
        l.scale = 25;
        l.style = 3;
        l.font_name = L"Times New Roman";
        m.layers.items.push_back(l);
    });
    add("text tokens", [&](WF_SETTINGS& m) {
        // The tokens are filled from the FILE_INFO that RenderSheet prepares, so this cell depends
        // on the paths set there.
        WATERMARK_SETTINGS l = TextLayer(L"{(FILE)} {(Y)}-{(MM)}-{(DD)}\n{(OUTFOLDER)}");
        l.scale = 12;
        l.anchor_point = l.anchor_point_wm = 5;
        l.offset_x = l.offset_y = -0.03;
        m.layers.items.push_back(l);
    });
    const int angles[] = {0, 45, 90, 180};
    for (int a : angles)
        add("picture " + std::to_string(a) + "deg", [&](WF_SETTINGS& m) {
            WATERMARK_SETTINGS l;
            l.type = 0;
            l.file = logo;
            l.scale = 45;
            l.rotate_angle = a;
            l.img_orient = 1;
            m.layers.items.push_back(l);
        });
    // As with the photo shapes, the index is the value stored in kind. It also sets the angle, so
    // the four shapes are turned by 0, 15, 30 and 45 degrees.
    const char* kinds[] = {"rect", "ellipse", "triangle", "polygon"};
    for (int k = 0; k < 4; ++k)
        add(std::string("shape layer ") + kinds[k], [&](WF_SETTINGS& m) {
            WATERMARK_SETTINGS l;
            l.type = 2;
            l.kind = k;
            l.polygon_sides = 6;
            l.roundness = 30;
            // Only the rectangle is stretched; the other three kinds are drawn with stretch off.
            l.stretch = k == 0 ? 1 : 0;
            l.scale = 50;
            l.shape_color = 0xC0FFD040;
            l.shape_outline_enable = 1;
            l.shape_outline_width = 15;
            l.shape_outline_color = 0xFF602000;
            l.rotate_angle = k * 15;
            m.layers.items.push_back(l);
        });
    add("tiled text 30deg", [&](WF_SETTINGS& m) {
        WATERMARK_SETTINGS l = TextLayer(L"PROOF");
        l.scale = 10;
        l.tile_enable = 1;
        l.tile_spacing = 40;
        l.rotate_angle = 30;
        l.opacity = 60;
        m.layers.items.push_back(l);
    });
    add("tiled picture", [&](WF_SETTINGS& m) {
        WATERMARK_SETTINGS l;
        l.type = 0;
        l.file = logo;
        l.scale = 15;
        l.tile_enable = 1;
        l.tile_spacing = 60;
        l.rotate_angle = -20;
        l.shadow_enable = 1;
        m.layers.items.push_back(l);
    });
    add("text shadow", [&](WF_SETTINGS& m) {
        WATERMARK_SETTINGS l = TextLayer(L"Shadow");
        l.scale = 30;
        l.shadow_enable = 1;
        l.shadow.offset = 40;
        l.shadow.radius = 30;
        m.layers.items.push_back(l);
    });
    const char* blends[] = {"normal", "darken", "lighten", "multiply", "screen", "overlay", "softlight", "restore"};
    for (int b = 0; b < 8; ++b)
        add(std::string("blend ") + blends[b], [&](WF_SETTINGS& m) {
            // The plain rectangle gives the blended ellipse a flat colour to mix with besides the
            // photo. Only the second layer gets the mode under test.
            WATERMARK_SETTINGS under;
            under.type = 2;
            under.scale = 60;
            under.shape_color = 0xFF2040C0;
            under.anchor_point = under.anchor_point_wm = 1;
            WATERMARK_SETTINGS over;
            over.type = 2;
            over.kind = 1;
            over.scale = 80;
            over.shape_color = 0xFFC08040;
            over.blend_mode = b;
            m.layers.items.push_back(under);
            m.layers.items.push_back(over);
        });
    return cells;
}

// Draws a label's outlines in white on a dark band.
void Label(CImageDataInfo& sheet, int x, int y, int w, const std::string& text) {
    // The band is 18 rows high and fits the 20 rows reserved above each cell. The loops stop at
    // the right and bottom edges of the sheet, but x and y must not be negative.
    for (int yy = y; yy < y + 18 && yy < sheet.height; ++yy)
        for (int xx = x; xx < x + w && xx < sheet.width; ++xx) {
            unsigned char* p = sheet.GetPixelPtr(xx, yy);
            p[0] = p[1] = p[2] = 40;
        }
    // The bitmap is laid over the sheet's own pixels, so the text lands in the sheet without being
    // copied back. It is declared before the Graphics object and therefore outlives it.
    auto bitmap = WFBitmapOver(sheet);
    Gdiplus::Graphics g(bitmap.get());
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::StringFormat format;
    Gdiplus::GraphicsPath path;
    const std::wstring wide = Wide(text);
    path.AddString(wide.c_str(), int(wide.size()), &family, 0, 13, Gdiplus::PointF{float(x + 4), float(y + 1)}, &format);
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    g.FillPath(&white, &path);
}

// Returns 0 only if the pictures and the sheet were saved and no cell failed. A failed cell does
// not stop the run: it is counted and labelled, and the sheet is still written.
int RenderSheet(const fs::path& dir) {
    fs::create_directories(dir);
    CImageDataInfo photo, logo, frame_picture;
    SyntheticPhoto(photo, 300, 200);
    SyntheticLogo(logo, 96);
    SyntheticFramePicture(frame_picture, 240, 180);
    const fs::path logo_path = dir / "logo.png", frame_path = dir / "frame.png";
    // The models refer to these two pictures by path, so they have to be saved before the first
    // cell is rendered.
    if (!Save(logo, logo_path) || !Save(frame_picture, frame_path)) return 1;
    FILE_INFO info;
    ImageFile::IMAGE_FILE_DATA record;
    // Invented source and output paths play the part of a real export and supply the file details
    // for the token cell.
    record.path = L"/photos/2024/IMG_0042.JPG";
    const std::wstring out_path = L"/exports/web/IMG_0042.png";
    WFFillFileInfo(info, record, &out_path, nullptr);
    const std::vector<Cell> cells = SheetCells(Wide(logo_path.string()), Wide(frame_path.string()));
    // Rows are rounded up: 38 cells in 6 columns give (38 + 5) / 6 = 7 rows. With 20 rows of label
    // above each cell the sheet is then 1920 x 1820.
    const int cw = 320, ch = 240, cols = 6, rows = int(cells.size() + cols - 1) / cols;
    CImageDataInfo sheet;
    sheet.Create(cols * cw, rows * (ch + 20), 3, 1);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            unsigned char* p = sheet.GetPixelPtr(x, y);
            // A checkerboard of 10-pixel squares makes the edges of each rendered picture stand
            // out from the empty part of its cell.
            p[0] = p[1] = p[2] = ((x / 10 + y / 10) % 2) ? 150 : 110;
        }
    // One cache serves the whole sheet, since several cells use the same logo or frame picture.
    CWFImageCache cache;
    // Leaves a margin of 4 pixels on each side: a picture 312 wide is centred at x + 4 in its
    // 320-wide cell.
    const int limit[2] = {cw - 8, ch - 8};
    int failures = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        // Each cell goes through its XML form, as a preset would bring it.
        TiXmlElement root("wf_model");
        WFModelWriteXml(cells[i].model, &root);
        WF_SETTINGS model;
        // The model read back is the one rendered, so a field lost on the way through XML shows up
        // as a wrong picture.
        WFModelReadXml(model, &root);
        std::string file = cells[i].name;
        // Turns the name into a plain file name: "frame 5%" is saved as frame_5_.xml. The cast
        // matters because isalnum is undefined for negative char values.
        for (char& c : file)
            if (!isalnum((unsigned char)c)) c = '_';
        SaveXmlToFile(&root, Wide((dir / (file + ".xml")).string()).c_str());
        CImageDataInfo out;
        const bool ok = WFRenderModel(model, out, photo, cache, RENDER_BEST, Srgb(), &info, limit, nullptr, nullptr);
        // Cells fill the sheet row by row: cell 7 is in column 1 of row 1, at x = 320, y = 260.
        // Its picture area begins 20 rows lower, under the label.
        const int x = int(i % cols) * cw, y = int(i / cols) * (ch + 20);
        if (ok) ImageProcess::CopyImageRect(out, sheet, x + (cw - out.width) / 2, y + 20 + (ch - out.height) / 2, 0, 0,
                                            out.width, out.height);
        else ++failures;
        Label(sheet, x, y, cw, cells[i].name + (ok ? "" : " FAILED"));
    }
    if (!Save(sheet, dir / "sheet.png")) return 1;
    std::printf("%zu cells, %d failed: %s\n", cells.size(), failures, (dir / "sheet.png").c_str());
    return failures ? 1 : 0;
}

// A private resource folder for the pictures of one preset, removed afterwards.
class TempPictures {
public:
    TempPictures() {
        // mkdtemp replaces the six X characters in place, so it needs this writable string, which
        // then holds the name of the new folder.
        std::string pattern = fs::temp_directory_path().string() + "/wf_render_XXXXXX";
        if (mkdtemp(pattern.data())) folder_ = pattern;
        WFSetResourceFolder(Wide(folder_ + "/wmcache"));
    }
    ~TempPictures() {
        // The error_code form of remove_all reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

private:
    // Stays empty when the folder could not be made, and the destructor then removes nothing.
    std::string folder_;
};

// The model of a watermark preset (its pictures extracted into a private folder that
// `pictures` removes) or of any other document's root element.
bool ReadModel(const char* path, WF_SETTINGS& model, std::unique_ptr<TempPictures>& pictures) {
    // The preset format is tried first, and a file it does not accept is read as plain XML. In
    // that second case pictures stays null.
    CWFPreset preset;
    if (preset.LoadFromFile(Wide(path).c_str(), FALSE)) {
        // The folder must be in place before the next call, which extracts the pictures into it.
        // The caller has to keep this object until rendering is over, because the model refers to
        // files inside.
        pictures = std::make_unique<TempPictures>();
        CWFPreset::GetModelWithResources(preset, model, false);
        return true;
    }
    std::unique_ptr<TiXmlElement> root(LoadXmlFromFile(Wide(path).c_str()));
    // Fails both for a document that cannot be loaded and for a root element that does not hold a
    // model.
    return root && WFModelReadXml(model, root.get());
}

int RenderOne(const char* model_path, const char* photo_path, const char* out_path) {
    WF_SETTINGS model;
    // Lives until the function returns, so the extracted pictures are still there when
    // WFRenderModel needs them.
    std::unique_ptr<TempPictures> pictures;
    if (!ReadModel(model_path, model, pictures)) {
        std::fprintf(stderr, "cannot read the model\n");
        return 1;
    }
    const std::wstring photo_file = Wide(photo_path), out_file = Wide(out_path);
    CImageDataInfo photo;
    // The loader returns 0 on success. Photos with fewer than three channels are refused as well.
    if (ImageFile::LoadImageToBuffer(photo, photo_file.c_str(), Srgb()) != 0 || photo.channels < 3) {
        std::fprintf(stderr, "cannot read the photo\n");
        return 1;
    }
    ImageFile::IMAGE_FILE_DATA record;
    ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, photo_file.c_str());
    // Set after ReadImageInfo, so the record carries the path given on the command line whatever
    // the call left there.
    record.path = photo_file;
    FILE_INFO info;
    WFFillFileInfo(info, record, &out_file, nullptr);
    CWFImageCache cache;
    CImageDataInfo out;
    // Passes null where the sheet passes its cell limit. The file is written only if rendering
    // succeeded, because the second test is skipped otherwise.
    if (!WFRenderModel(model, out, photo, cache, RENDER_BEST, Srgb(), &info, nullptr, nullptr, nullptr) ||
        !SaveImageAsPng(out, out_file.c_str())) {
        std::fprintf(stderr, "rendering failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QGuiApplication, which picks its platform plugin while it is constructed.
    // The final 0 keeps a value the user has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // applicationDirPath needs the application object above. The dictionary is looked up relative
    // to the program and is optional: without it the tool still runs.
    const fs::path dict = fs::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "bin" / "dict" / "en.lc";
    if (fs::exists(dict)) localization::dictionary::LoadDictionaryFile(Wide(dict.string()).c_str());
    if (argc == 3 && std::string(argv[1]) == "--sheet") return RenderSheet(argv[2]);
    if (argc == 4) return RenderOne(argv[1], argv[2], argv[3]);
    std::fprintf(stderr, "usage: wf_render MODEL.xml PHOTO OUT.png | wf_render --sheet DIR\n");
    // Exit code 2 marks wrong usage, as opposed to 1 for a failed run.
    return 2;
}
