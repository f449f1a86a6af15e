/*
 * Runs a real document and worker thread against queued user answers. Each scripted dialog logs
 * what it was shown or takes the front of its queue, so a test must queue answers in the order the
 * questions come. SetUp wires the worker to the document's jobs before the thread starts, and
 * TearDown undoes this in reverse. Image processing is started once and shared by the tests.
 */
#include "app/tests/document_fixture.h"

#include <QColor>
#include <QImage>
#include <cstdio>

#include "app/jobs/progress_state.h"
#include "app/tests/worker_folder.h"
#include "imageprocess/startup.h"
#include "utils/md5.h"

namespace LVCTRL::testing_support {

namespace {
// Two minutes, the limit both for a worker request and for stopping the thread.
constexpr int kGenerousMs = 120000;
}

int ScriptedUi::MessageBox(const std::wstring& text, UINT, int* dont_ask) {
    messages.push_back(text);
    // An answer is used up only by a box that has a check box; other boxes leave this queue alone.
    if (dont_ask && !dont_ask_answers.empty()) {
        *dont_ask = dont_ask_answers.front();
        dont_ask_answers.pop_front();
    }
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

bool ScriptedUi::ChooseOpenFile(std::wstring& path, const std::wstring&) {
    if (open_paths.empty()) return false;
    path = open_paths.front();
    open_paths.pop_front();
    return true;
}

int ScriptedUi::ChooseSaveOptions(::SAVE_OPTIONS& options, std::string&, SIZE) {
    // Logged before choose edits the options, so the log holds them as they were offered.
    shown_options.push_back(options);
    if (option_results.empty()) return IDCANCEL;
    const int result = option_results.front();
    option_results.pop_front();
    if (choose && result != IDCANCEL) choose(options);
    return result;
}

bool ScriptedUi::ChooseSaveFile(std::wstring& path, int, const std::wstring& name, const std::wstring&) {
    proposed_names.push_back(name);
    if (save_paths.empty()) return false;
    path = save_paths.front();
    save_paths.pop_front();
    return !path.empty();
}

bool ScriptedUi::RunOnWorker(UINT message, WPARAM wParam, const void* request, int steps, unsigned) {
    // Progress starts before the post, since the worker may take up the request at once.
    StartProgress(steps);
    if (!worker || !worker->PostRequest(message, wParam, request)) return false;
    return WaitProgressDone(kGenerousMs);
}

void DocumentTest::SetUpTestSuite() {
    // Static, so the configuration outlives this call and a second suite in the same process does
    // not initialize again.
    static ImageProcess::IPConfigs configs;
    static const bool started = SUCCEEDED(ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT));
    ASSERT_TRUE(started);
}

void DocumentTest::SetUp() {
    dir = MakeWorkerFolder("lumivue-doc", worker);
    worker.SetImageJobHandler(nullptr);
    ui.worker = &worker;
    doc = std::make_unique<CEditorDocument>(ui, settings);
    doc->metadata_path = Wide(dir / "temp" / "metadata.dat");
    CImageJobs* jobs = &doc->jobs;
    worker.SetImageJobHandler([jobs](UINT m, WPARAM w, LPARAM l, win32_lock& lock) { jobs->Run(m, w, l, lock); });
    ASSERT_TRUE(worker.CreateThread());
}

void DocumentTest::TearDown() {
    // The job handler holds a plain pointer into doc, so the thread has to stop before doc is
    // destroyed.
    worker.Stop(kGenerousMs);
    doc.reset();
    std::filesystem::remove_all(dir);
}

std::wstring DocumentTest::Wide(const std::filesystem::path& path) const { return WidePath(path); }

std::filesystem::path DocumentTest::WritePhoto(const char* name, int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB888);
    // Integer steps keep the colours in range: at width 100, red runs from 40 at x = 0 to 40 +
    // 17820 / 100 = 218 at x = 99.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(40 + 180 * x / width, 60 + 120 * y / height, 150));
    image.setPixelColor(0, 0, QColor(255, 255, 255));
    const std::filesystem::path path = dir / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format));
    return path;
}

std::string DocumentTest::PixelHash(const CImageDataInfo& image) {
    MD5Generator md5;
    md5.Begin();
    // Counts pixel bytes only, so padding between rows does not affect the hash: 100 pixels of 3
    // one-byte channels give 300.
    const size_t row = size_t(image.width) * image.channels * image.bytes_per_channel;
    for (int y = 0; y < image.height; ++y) md5.Update(image.GetPixelPtr(0, y), row);
    md5.End();
    // 16 digest bytes make 32 hex digits plus the end mark; each snprintf overwrites the previous
    // one's end mark.
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", md5.GetDigest()[i]);
    return text;
}

}  // namespace LVCTRL::testing_support
