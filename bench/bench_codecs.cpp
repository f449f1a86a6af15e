// Image files: BM_<job>/lumivue against BM_<job>/vips; compare.sh prints their
// median ratios.
//   jpeg_roundtrip: a 6000 x 4000 JPEG decoded and written again at quality 90,
//     through the codecs (the system's loader and writer add metadata, thumbnail
//     and the safe replacement: jpeg_roundtrip_file) against vips' jpegload and
//     jpegsave Q 90 of the same file (target <= 1.2).
//   previews: 200-pixel previews of 100 camera-sized (4000 x 3000) JPEGs, through
//     the codecs' DCT reduction and area scaling (the system's LoadPreview adds the
//     record's metadata and display texts: previews_record) against
//     vips_thumbnail of the same files (target: at least as many files a second).
//   jpeg_encode: a 6000 x 4000 photo-like picture in memory written at quality 90,
//     row by row as the system's writer hands them, through the codec against vips'
//     jpegsave Q 90 of the same rows; cpu_ms is the processor time of a run.
// The source pictures are written once per run into a folder of their own.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imagefile/exiftool.h"
#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "imagefile/image_writer.h"
#include "imagefile/library_settings.h"
#include "platform/imaging/bitmap_scaler.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/format_converter.h"
#include "utils/text_functions.h"

namespace {

namespace img = platform::imaging;

// Each run of a preview job covers this whole set, so the files/s counters multiply by it; a loop
// that skipped files would make them wrong.
constexpr int kPreviewFiles = 100;
// Side of the square box that a preview must fit into, not its exact size: a 4000 x 3000 picture
// comes out as 200 x 150.
constexpr int kPreviewSide = 200;

// Owns the folder with the process id in its name, so two benchmark processes at once do not share
// files. The timed jobs also write their outputs here, and the destructor removes them with the
// sources.
struct Files {
    std::string folder;
    std::string big;                  // 6000 x 4000
    std::vector<std::string> camera;  // kPreviewFiles of 4000 x 3000

    Files() {
        folder = "/tmp/lumivue_bench_codecs_" + std::to_string(getpid());
        std::filesystem::create_directories(folder + "/temp");
        std::wstring temp;
        Utf8ToWide(folder + "/temp", temp);
        ImageFile::SetTempFolder(temp.c_str());
        big = Write(6000, 4000, "big.jpg");
        const std::string first = Write(4000, 3000, "camera_0.jpg");
        camera.push_back(first);
        // The picture is encoded once and copied under 99 more names. The loop starts at 1 because
        // camera_0.jpg is already in the list.
        for (int i = 1; i < kPreviewFiles; ++i) {
            camera.push_back(folder + "/camera_" + std::to_string(i) + ".jpg");
            std::filesystem::copy_file(first, camera.back());
        }
    }
    ~Files() { std::filesystem::remove_all(folder); }

    std::string Write(int w, int h, const char* name) {
        const std::string path = folder + "/" + name;
        bench::WritePhotoJpeg(path, w, h);
        return path;
    }
};

// Built on the first call and kept until the process exits, so repeated calls of a benchmark
// function reuse the files. Call it before the timed run, as the jobs below do, or the first run
// would include writing them.
const Files& TheFiles() {
    static Files files;
    return files;
}

// Decodes the first frame completely into a bitmap, then hands all its rows to the encoder in one
// call. The encoder takes the bitmap's own format, so no conversion step lies between the two
// halves. False means that some step failed.
bool CodecRoundTrip(const std::string& from, const std::string& to) {
    std::shared_ptr<img::InputStream> stream;
    std::unique_ptr<img::BitmapDecoder> decoder;
    std::shared_ptr<img::BitmapFrameDecode> frame;
    std::shared_ptr<img::Bitmap> bitmap;
    if (FAILED(img::InputStream::OpenFile(from, &stream)) ||
        FAILED(img::BitmapDecoder::Create(img::GUID_ContainerFormatJpeg, &decoder)) ||
        FAILED(decoder->Initialize(stream)) || FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->Decode(&bitmap)))
        return false;
    std::unique_ptr<img::BitmapEncoder> encoder;
    img::EncoderOptions options;
    // Quality runs from 0 to 1 here, so 0.9 stands against the Q 90 given to libvips.
    options.image_quality = 0.9f;
    GUID format = bitmap->Format();
    std::shared_ptr<img::BitmapLock> lock;
    // The chain stops at the first failure, and its order matters: size and format are set before
    // the pixels arrive, and Commit comes last to finish the file.
    return SUCCEEDED(img::BitmapEncoder::Create(img::GUID_ContainerFormatJpeg, &encoder)) &&
           SUCCEEDED(encoder->Initialize(to, options)) &&
           SUCCEEDED(encoder->SetSize(bitmap->Width(), bitmap->Height())) &&
           SUCCEEDED(encoder->SetPixelFormat(&format)) && SUCCEEDED(bitmap->Lock(nullptr, img::kLockRead, &lock)) &&
           SUCCEEDED(encoder->WritePixels(bitmap->Height(), lock->Stride(), lock->Data())) &&
           SUCCEEDED(encoder->Commit());
}

void BM_jpeg_roundtrip_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    const Files& f = TheFiles();
    const std::string out = f.folder + "/out_lumivue.jpg";
    bench::Run(state, [&] { return CodecRoundTrip(f.big, out); });
}

void BM_jpeg_roundtrip_file_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    const Files& f = TheFiles();
    std::wstring from, to;
    Utf8ToWide(f.big, from);
    Utf8ToWide(f.folder + "/out_record.jpg", to);
    // Record and image are created inside the run, so each run starts with empty ones and their
    // construction and release are timed too.
    bench::Run(state, [&] {
        ImageFile::IMAGE_FILE_DATA record;
        CImageDataInfo image;
        if (ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, from.c_str(), 1, nullptr) != 0) return false;
        ImageFile::SAVE_OPTIONS o;
        o.quality = 90;
        // The options hold a pointer into the record, so the record has to live until
        // SaveImageFile returns.
        o.colorProfile = &record.colorProfile;
        return ImageFile::SaveImageFile(image, record.metadata, o, to.c_str(), nullptr) == 0;
    });
}

// The 24-MP picture of the encode, 8-bit BGR, and the same rows red first for libvips.
struct EncodeSource {
    CImageDataInfo bgr;
    // Packed rows of width * 3 bytes without padding, since VipsWrap is given no stride.
    std::vector<uint8_t> rgb;
    EncodeSource() {
        bench::PhotoLike(bgr, 6000, 4000);
        rgb.resize(size_t(bgr.width) * bgr.height * 3);
        for (int y = 0; y < bgr.height; ++y) {
            const uint8_t* s = bgr.GetPixelPtr(0, y);
            uint8_t* d = rgb.data() + size_t(y) * bgr.width * 3;
            // Swaps the outer two samples of each pixel: for x = 1, d[3], d[4], d[5] take s[5],
            // s[4], s[3].
            for (int x = 0; x < bgr.width; ++x)
                for (int c = 0; c < 3; ++c) d[3 * x + c] = s[3 * x + 2 - c];
        }
    }
};

const EncodeSource& TheEncodeSource() {
    static EncodeSource source;
    return source;
}

// Writes the picture with one WritePixels call per row, 4000 calls for the benchmark's picture,
// where CodecRoundTrip passes all rows at once. A failed row returns before Commit.
bool CodecEncode(const CImageDataInfo& image, const std::string& to) {
    std::unique_ptr<img::BitmapEncoder> encoder;
    img::EncoderOptions options;
    options.image_quality = 0.9f;
    GUID format = img::GUID_WICPixelFormat24bppBGR;
    if (FAILED(img::BitmapEncoder::Create(img::GUID_ContainerFormatJpeg, &encoder)) ||
        FAILED(encoder->Initialize(to, options)) ||
        FAILED(encoder->SetSize(uint32_t(image.width), uint32_t(image.height))) ||
        FAILED(encoder->SetPixelFormat(&format)))
        return false;
    for (int y = 0; y < image.height; ++y)
        if (FAILED(encoder->WritePixels(1, uint32_t(image.stride), image.GetPixelPtr(0, y)))) return false;
    return SUCCEEDED(encoder->Commit());
}

void BM_jpeg_encode_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    const EncodeSource& source = TheEncodeSource();
    // The first call of TheFiles writes all the source pictures, even when just the encode jobs
    // are selected; it happens here, ahead of the timed run.
    const std::string out = TheFiles().folder + "/encode_lumivue.jpg";
    bench::RunCounted(state, [&] { return CodecEncode(source.bgr, out); });
}

void BM_jpeg_encode_vips(benchmark::State& state) {
    bench::UseThreads(state);
    const EncodeSource& source = TheEncodeSource();
    const std::string out = TheFiles().folder + "/encode_vips.jpg";
    bench::RunCounted(state, [&] {
        // The vector carries no dimensions, so they come from the BGR image that it was filled
        // from.
        VipsImage* in = bench::VipsWrap(source.rgb.data(), source.bgr.width, source.bgr.height, 3, VIPS_FORMAT_UCHAR);
        const bool ok = vips_jpegsave(in, out.c_str(), "Q", 90, nullptr) == 0;
        // The result is kept in a variable so that the image is released whether or not the save
        // worked.
        g_object_unref(in);
        return ok;
    });
}

// libvips decodes lazily: opening the file reads little more than its header, and the pixels are
// decoded while jpegsave asks for them. Sequential access lets them stream from top to bottom,
// without the whole picture being decoded first.
bool VipsRoundTrip(const std::string& from, const std::string& to) {
    VipsImage* in = vips_image_new_from_file(from.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!in) return false;
    const int r = vips_jpegsave(in, to.c_str(), "Q", 90, nullptr);
    g_object_unref(in);
    return r == 0;
}

void BM_jpeg_roundtrip_vips(benchmark::State& state) {
    bench::UseThreads(state);
    const Files& f = TheFiles();
    const std::string out = f.folder + "/out_vips.jpg";
    bench::Run(state, [&] { return VipsRoundTrip(f.big, out); });
}
// The file job needs a partner of its own name for LV_PAIR; the libvips work is the same as in
// jpeg_roundtrip.
void BM_jpeg_roundtrip_file_vips(benchmark::State& state) { BM_jpeg_roundtrip_vips(state); }

// The codecs' part of a preview: DCT reduction, area scaling to the size, 24bppBGR.
bool CodecPreview(const std::string& path) {
    std::shared_ptr<img::InputStream> stream;
    std::unique_ptr<img::BitmapDecoder> decoder;
    std::shared_ptr<img::BitmapFrameDecode> frame;
    if (FAILED(img::InputStream::OpenFile(path, &stream)) ||
        FAILED(img::BitmapDecoder::Create(img::GUID_ContainerFormatJpeg, &decoder)) ||
        FAILED(decoder->Initialize(stream)) || FAILED(decoder->GetFrame(0, &frame)))
        return false;
    // The smaller factor keeps both sides inside the box: for 4000 x 3000 the factors are 0.05 and
    // 0.067, and 0.05 gives 200 x 150.
    const double scale = std::min(double(kPreviewSide) / frame->Width(), double(kPreviewSide) / frame->Height());
    const auto w = static_cast<uint32_t>(std::nearbyint(frame->Width() * scale));
    const auto h = static_cast<uint32_t>(std::nearbyint(frame->Height() * scale));
    std::shared_ptr<img::Bitmap> reduced, scaled;
    std::shared_ptr<img::BitmapScaler> scaler;
    // The size is passed to the decoder first, so the reduction happens during decoding and the
    // scaler has fewer pixels left to read. The last call reads the scaler's output into a bitmap
    // of exactly w x h.
    return SUCCEEDED(frame->DecodeAtLeast(w, h, &reduced)) &&
           SUCCEEDED(img::BitmapScaler::Create(reduced, w, h, &scaler)) &&
           SUCCEEDED(img::Bitmap::CreateFromSource(*scaler, &scaled));
}

void BM_previews_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    const Files& f = TheFiles();
    // One run is the whole set, and the first file that fails ends it.
    bench::Run(state, [&] {
        for (const std::string& path : f.camera)
            if (!CodecPreview(path)) return false;
        return true;
    });
    // Files of all runs divided by the elapsed time, which is wall time because of UseRealTime: a
    // run of 500 ms gives 200 files/s.
    state.counters["files/s"] = benchmark::Counter(double(kPreviewFiles) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_previews_record_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    const Files& f = TheFiles();
    std::vector<std::wstring> paths;
    // The paths are widened before the timed run, so the conversion does not count against the
    // loader.
    for (const std::string& p : f.camera) {
        paths.emplace_back();
        Utf8ToWide(p, paths.back());
    }
    bench::Run(state, [&] {
        for (const std::wstring& path : paths) {
            ImageFile::IMAGE_FILE_DATA record;
            CImageDataInfo preview;
            const int32_t max[2] = {kPreviewSide, kPreviewSide};
            if (ImageFile::IMAGE_FILE_DATA::LoadPreview(record, preview, path.c_str(), 1, max) != 0) return false;
        }
        return true;
    });
    state.counters["files/s"] = benchmark::Counter(double(kPreviewFiles) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_previews_vips(benchmark::State& state) {
    bench::UseThreads(state);
    const Files& f = TheFiles();
    // Kept outside the runs, so that after the first thumbnail its memory is reused instead of
    // allocated for each file.
    std::vector<uint8_t> out;
    bench::Run(state, [&] {
        for (const std::string& path : f.camera) {
            VipsImage* thumb = nullptr;
            if (vips_thumbnail(path.c_str(), &thumb, kPreviewSide, "height", kPreviewSide, nullptr) || !thumb)
                return false;
            const size_t stride = VIPS_IMAGE_SIZEOF_LINE(thumb);
            out.resize(stride * size_t(thumb->Ysize));
            // vips_thumbnail mostly sets up a pipeline, and rendering it makes libvips compute the
            // pixels. Without this step much of the work would go untimed.
            const bool ok = bench::VipsRenderTo(thumb, out.data(), stride);
            g_object_unref(thumb);
            if (!ok) return false;
        }
        return true;
    });
    state.counters["files/s"] = benchmark::Counter(double(kPreviewFiles) * state.iterations(), benchmark::Counter::kIsRate);
}
void BM_previews_record_vips(benchmark::State& state) { BM_previews_vips(state); }

// Registers both sides of a job under the names that compare.sh pairs, so a new job needs a
// BM_<job>_lumivue and a BM_<job>_vips function. Wall time is used because the calling thread's
// processor time would miss work done on other threads.
#define LV_PAIR(JOB)                                                                         \
    BENCHMARK(BM_##JOB##_lumivue)->Name("BM_" #JOB "/lumivue")->UseRealTime()->Unit(          \
        benchmark::kMillisecond);                                                            \
    BENCHMARK(BM_##JOB##_vips)->Name("BM_" #JOB "/vips")->UseRealTime()->Unit(benchmark::kMillisecond);
LV_PAIR(jpeg_roundtrip)
LV_PAIR(jpeg_roundtrip_file)
LV_PAIR(previews)
LV_PAIR(previews_record)
LV_PAIR(jpeg_encode)

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The file and record jobs go through the system's loader, which may have started ExifTool as
    // a process of its own, so it is ended once no benchmark can need it. The picture folder goes
    // later, when the static Files object is destroyed after main returns.
    ImageFile::ExifTool::Shutdown();
    vips_shutdown();
    return 0;
}
