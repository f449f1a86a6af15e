// The folder strip's thumbnail thread: decodes the previews of one folder's photos off the
// UI thread, the cells in view first, and hands each result to a sink (the strip posts it
// to its window). Requests are replaced, not waited for: navigating on never blocks, and a
// result names the folder and the cell serial it was asked for, so a late one is dropped by
// the receiver. A file is decoded only when its modification time or size differs from the
// stamp the cell holds; a file changed while it was decoded is decoded again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LVCTRL {

// A decoded thumbnail: 32 bits per pixel, blue first, opaque, sRGB, at most 256 x 256.
struct THUMBNAIL_IMAGE {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    size_t Bytes() const { return bgra.size(); }
};

// What identifies one state of a file: modification time (ns) and size. {0, 0}: never read.
struct FILE_STAMP {
    int64_t mtime_ns = 0;
    int64_t size = 0;
    bool operator==(const FILE_STAMP&) const = default;
};

struct THUMBNAIL_REQUEST_ITEM {
    uint64_t serial = 0;  // the cell's identity; never reused within the process
    std::wstring name;    // inside the request's folder
    FILE_STAMP known;     // the stamp of the thumbnail the cell holds
};

struct THUMBNAIL_RESULT {
    std::wstring folder;
    uint64_t serial = 0;
    FILE_STAMP stamp;  // read before the decode
    std::shared_ptr<const THUMBNAIL_IMAGE> image;
};

// Decodes the thumbnail of path; null when the file gives none. Called on the thread.
using ThumbnailDecoder = std::function<std::shared_ptr<const THUMBNAIL_IMAGE>(const std::wstring& path)>;
// Receives each result on the thread; must only pass it on.
using ThumbnailSink = std::function<void(std::unique_ptr<THUMBNAIL_RESULT>)>;

// The preview of a file of any supported kind, fitted into 256 x 256 and converted to
// sRGB: the desktop's cached thumbnail of the file as it is now when there is one, else
// decoded, reading no metadata but orientation and profile (no ExifTool run).
std::shared_ptr<const THUMBNAIL_IMAGE> DecodeThumbnail(const std::wstring& path);

// The stamp of a regular file (after links); false for anything else or a failure.
bool ReadFileStamp(const std::wstring& path, FILE_STAMP& stamp);

class CThumbnailThread {
public:
    CThumbnailThread(ThumbnailDecoder decoder, ThumbnailSink sink);
    // Quit with the default limit.
    ~CThumbnailThread();
    CThumbnailThread(const CThumbnailThread&) = delete;
    CThumbnailThread& operator=(const CThumbnailThread&) = delete;

    // Starts the thread (once) at the lowest priority. False when it cannot start.
    bool Start();
    bool Running() const;
    // Drops all work and queues the folder's entries.
    void Request(const std::wstring& folder, std::vector<THUMBNAIL_REQUEST_ITEM> entries);
    // Queues entries ahead of the folder request, replacing an earlier priority request.
    void Priority(const std::wstring& folder, std::vector<THUMBNAIL_REQUEST_ITEM> entries);
    // Drops all work; an entry being decoded still delivers its result.
    void Clear();
    // Whether the thread has nothing queued and decodes nothing.
    bool Idle() const;
    // Ends the thread: no result is delivered after this returns. Waits up to limit for the
    // entry in hand; a thread stuck in a read (a dead mount) is left to end by itself.
    // True when the thread ended within the limit.
    bool Quit(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

private:
    struct State;
    std::shared_ptr<State> state_;
    bool started_ = false;
};

}  // namespace LVCTRL
