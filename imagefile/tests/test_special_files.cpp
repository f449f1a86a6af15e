// Photo names over files that hold no photo: a FIFO or a device named x.jpg is
// refused by every reader of the library at once with "not readable", never
// waited on or read from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imagefile/heif_bridge.h"
#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "imagefile/lossless_transform.h"
#include "imagefile/ppm_file.h"
#include "imagefile/tests/image_file_fixture.h"
#include "tests/support/fifo_wait.h"

namespace {

using namespace ImageFile;

// The two files catch different mistakes: opening a FIFO for reading blocks until a writer comes,
// and /dev/zero opens at once but never reaches an end. Each round makes the same calls on one of
// them.
TEST(SpecialFiles, RefusedWithoutWaiting) {
    fixture::LibraryTemp temp;
    const TempFolder& dir = temp.Folder();
    const std::string fifo = dir.Path("pipe.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A link is enough, since opening follows it to the device; making a device node would need
    // privileges.
    ASSERT_EQ(symlink("/dev/zero", dir.Path("device.jpg").c_str()), 0);
    for (const char* name : {"pipe.jpg", "device.jpg"}) {
        const std::wstring path = dir.WidePath(name);
        // Passes on what the call returns, so one wrapper serves both the yes-or-no checks and the
        // error codes. It is given the FIFO's path in the device round too.
        const auto no_wait = [&](auto call) { return WithoutWaitingOn(fifo, call); };
        // The format checks can only answer no, which does not tell an unreadable file from
        // another format; the loaders below must say ERR_FILE_ACCESS.
        EXPECT_FALSE(no_wait([&] { return IsHeifFile(path.c_str()); })) << name;
        EXPECT_FALSE(no_wait([&] { return IsPpmFile(path.c_str()); })) << name;
        FILETIME time{};
        EXPECT_FALSE(no_wait([&] { return GetFileLastWriteTime(time, path.c_str()); })) << name;
        // The record and image are made inside the call, so nothing carries over from one reader
        // to the next.
        EXPECT_EQ(no_wait([&] {
                      IMAGE_FILE_DATA record;
                      CImageDataInfo image;
                      return static_cast<int>(IMAGE_FILE_DATA::LoadWicImage(record, image, path.c_str(), 1, nullptr));
                  }),
                  ERR_FILE_ACCESS)
            << name;
        EXPECT_EQ(no_wait([&] {
                      IMAGE_FILE_DATA record;
                      return static_cast<int>(IMAGE_FILE_DATA::ReadImageInfo(record, path.c_str()));
                  }),
                  ERR_FILE_ACCESS)
            << name;
        EXPECT_EQ(no_wait([&] {
                      IMAGE_FILE_DATA record;
                      CImageDataInfo preview;
                      int32_t max[2] = {64, 64};
                      return static_cast<int>(IMAGE_FILE_DATA::LoadPreview(record, preview, path.c_str(), 1, max));
                  }),
                  ERR_FILE_ACCESS)
            << name;
        EXPECT_EQ(no_wait([&] { return LosslessTransform(path.c_str(), TRANSFORM_ROTATE_LEFT, nullptr); }),
                  ERR_FILE_ACCESS)
            << name;
    }
}

// libheif opens a path itself: the HEIF readers get the same refusal, for a FIFO, a
// device, a folder and a link to nothing named .heic.
TEST(SpecialFiles, HeifReadersRefuseWhatIsNoFile) {
    fixture::LibraryTemp temp;
    const TempFolder& dir = temp.Folder();
    const std::string fifo = dir.Path("pipe.heic");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.Path("device.heic").c_str()), 0);
    // A folder can be opened for reading on POSIX systems, but reading bytes from it fails, so a
    // successful open is no proof of a file.
    ASSERT_EQ(mkdir(dir.Path("folder.heic").c_str(), 0700), 0);
    // The link's target is never created. symlink does not check for it, so the link itself is
    // made without error.
    ASSERT_EQ(symlink(dir.Path("gone.heic").c_str(), dir.Path("dangling.heic").c_str()), 0);
    for (const char* name : {"pipe.heic", "device.heic", "folder.heic", "dangling.heic"}) {
        const std::wstring path = dir.WidePath(name);
        const auto no_wait = [&](auto call) { return WithoutWaitingOn(fifo, call); };
        // These readers are called directly and report ERR_READ_IMAGE_DATA, where the general
        // loaders in the test above give ERR_FILE_ACCESS.
        EXPECT_EQ(no_wait([&] {
                      IMAGE_FILE_DATA record;
                      return static_cast<int>(IMAGE_FILE_DATA::ReadHeifInfo(record, path.c_str()));
                  }),
                  ERR_READ_IMAGE_DATA)
            << name;
        EXPECT_EQ(no_wait([&] {
                      IMAGE_FILE_DATA record;
                      CImageDataInfo image;
                      return static_cast<int>(IMAGE_FILE_DATA::LoadHeifImage(record, image, path.c_str(), nullptr));
                  }),
                  ERR_READ_IMAGE_DATA)
            << name;
        EXPECT_EQ(no_wait([&] {
                      IMAGE_FILE_DATA record;
                      CImageDataInfo preview;
                      int32_t max[2] = {64, 64};
                      return static_cast<int>(IMAGE_FILE_DATA::LoadHeifPreview(record, preview, path.c_str(), max));
                  }),
                  ERR_READ_IMAGE_DATA)
            << name;
    }
}

}  // namespace
