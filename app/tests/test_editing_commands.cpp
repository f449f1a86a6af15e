// The editing commands on a real document: resize (and a resolution alone), the reset
// of the adjustments and rendering them into the pixels, each one history step or none.
#include <gtest/gtest.h>

#include "app/tests/document_fixture.h"

namespace LVCTRL::testing_support {
namespace {

using EditingCommands = DocumentTest;

// The second argument says whether the parameters passed in were confirmed before. With false the
// proposal is built from the image itself, so 6000 x 4000 gives a value of 6000. With true the
// mode and value are carried over.
TEST_F(EditingCommands, TheResizeDialogStartsFromTheLastConfirmedParameters) {
    const RESIZE_PARAMS first = ProposeResizeParams(RESIZE_PARAMS(), false, SIZE{6000, 4000}, 240);
    EXPECT_EQ(first.mode, 1);
    EXPECT_EQ(first.unit, 0);
    EXPECT_EQ(first.value, 6000);
    EXPECT_TRUE(first.keep_aspect);
    EXPECT_FALSE(first.set_resolution);
    EXPECT_EQ(first.resolution, 240);

    RESIZE_PARAMS last;
    last.mode = 2;
    last.value = 1080;
    last.resolution = 72;
    // The image has 300 and the parameters hold 72, so the result tells which one was used. While
    // set_resolution is off the stored 72 is ignored; once it is turned on below, the 72 wins.
    const RESIZE_PARAMS again = ProposeResizeParams(last, true, SIZE{6000, 4000}, 300);
    EXPECT_EQ(again.mode, 2);
    EXPECT_EQ(again.value, 1080);
    EXPECT_EQ(again.resolution, 300) << "the image's resolution unless the parameters set one";
    last.set_resolution = true;
    EXPECT_EQ(ProposeResizeParams(last, true, SIZE{6000, 4000}, 300).resolution, 72);
}

TEST_F(EditingCommands, ResizeChangesTheSizeOrOnlyTheResolution) {
    // Opening a file leaves one history record, so a count of 1 means that no step was added
    // since.
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", 600, 400, "PNG"))));
    RESIZE_PARAMS params = ProposeResizeParams(RESIZE_PARAMS(), false, SIZE{600, 400}, 96);
    EXPECT_FALSE(doc->ResizeImage(params)) << "same size, no resolution: nothing";
    EXPECT_EQ(doc->history.GetCount(), 1);
    EXPECT_FALSE(doc->modified);

    // Taken from the opened state, because the 96 above only goes into the proposal and need not
    // be what the file was opened with.
    const double opened_resolution = doc->history.current_state.resolution;
    params.set_resolution = true;
    params.resolution = 300;
    // Hashed before the resize, so that the step can be shown to change the resolution and no
    // pixel.
    const std::string pixels = PixelHash(*doc->history.current_state.working_image);
    ASSERT_TRUE(doc->ResizeImage(params));
    EXPECT_EQ(doc->history.GetCount(), 2);
    EXPECT_EQ(doc->history.current_state.resolution, 300);
    EXPECT_EQ(PixelHash(*doc->history.current_state.working_image), pixels);
    EXPECT_TRUE(doc->modified);
    // The undone record stays in the history after this, and the count is still 2 until the next
    // step replaces it.
    doc->StepHistory(-1);
    EXPECT_EQ(doc->history.current_state.resolution, opened_resolution) << "undo gives the old resolution back";

    params.set_resolution = false;
    // The mode is still 1 with the aspect kept, so the value is the new width: 600 x 400 becomes
    // 300 x 200.
    params.value = 300;
    ASSERT_TRUE(doc->ResizeImage(params));
    EXPECT_EQ(doc->history.GetCount(), 2) << "the undone step was replaced";
    EXPECT_EQ(doc->history.current_state.working_image->width, 300);
    EXPECT_EQ(doc->history.current_state.working_image->height, 200);
    // The before image and the develop source must follow the working image, or the document would
    // hold pictures of different sizes for one photo.
    EXPECT_EQ(doc->history.current_state.before_image->width, 300);
    EXPECT_EQ(doc->develop_source->width, 300);
}

TEST_F(EditingCommands, ResetAddsAStepOnlyWhenSomethingChanged) {
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", 60, 40, "PNG"))));
    EXPECT_FALSE(doc->ResetAdjustments());
    EXPECT_EQ(doc->history.GetCount(), 1);
    doc->settings.exposure = 1.0f;
    // The step records settings that are already changed, so the exposure is set first. The
    // records are then 0 for the opening, 1 for the exposure and 2 for the reset.
    doc->AddGlobalHistoryStep(HISTORY_EXPOSURE, L"");
    ASSERT_TRUE(doc->ResetAdjustments());
    EXPECT_EQ(doc->history.GetCount(), 3);
    EXPECT_EQ(doc->settings.exposure, 0.0f);
    EXPECT_EQ(doc->history.GetRecord(2)->operation, HISTORY_RESET_GLOBAL_SLIDERS);
    // The settings are back at their defaults, so a second reset finds nothing to change.
    EXPECT_FALSE(doc->ResetAdjustments());
}

TEST_F(EditingCommands, ApplyRendersTheAdjustmentsIntoThePixelsAndUndoTakesThemBack) {
    ASSERT_TRUE(doc->OpenImageFile(Wide(WritePhoto("p.png", 120, 80, "PNG"))));
    const std::string opened = PixelHash(*doc->history.current_state.working_image);
    // develop_source is read through its pointer next, so it has to exist first. It is a separate
    // image from the working image and gets its own hash.
    ASSERT_TRUE(doc->EnsureDevelopSource());
    const std::string opened_display = PixelHash(*doc->develop_source);
    EXPECT_FALSE(doc->ApplyAdjustmentsToImage()) << "defaults: nothing to apply";
    EXPECT_EQ(doc->history.GetCount(), 1);

    doc->settings.exposure = 1.0f;
    doc->AddGlobalHistoryStep(HISTORY_EXPOSURE, L"");
    CImageDataInfo expected;
    // This render has to come before the apply, while the exposure is still 1.0, because the apply
    // sets it back to 0.
    ASSERT_TRUE(doc->RenderOutputImage(expected, nullptr));
    ASSERT_TRUE(doc->ApplyAdjustmentsToImage());
    EXPECT_EQ(doc->history.GetCount(), 3);
    // The exposure is now part of the pixels; a slider left at 1.0 would brighten them a second
    // time.
    EXPECT_EQ(doc->settings.exposure, 0.0f);
    EXPECT_NE(PixelHash(*doc->history.current_state.working_image), opened);
    EXPECT_EQ(PixelHash(*doc->develop_source), PixelHash(expected)) << "the screen shows what was rendered";
    // Rendering again with the reset adjustments gives the same picture.
    CImageDataInfo again;
    ASSERT_TRUE(doc->RenderOutputImage(again, nullptr));
    const unsigned short* a = reinterpret_cast<const unsigned short*>(again.GetPixelPtr(60, 40));
    const unsigned short* e = reinterpret_cast<const unsigned short*>(expected.GetPixelPtr(60, 40));
    // One pixel in the middle of the 120 x 80 image is compared, channel by channel. The tolerance
    // of 1024 is about 1.6 percent of the 16-bit range, which leaves room for rounding in the
    // second render.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], e[c], 1024) << c;

    // Settings, working pixels and develop source must go back together. If only the settings
    // returned, the exposure would act on pixels that already contain it.
    doc->StepHistory(-1);
    EXPECT_EQ(doc->settings.exposure, 1.0f);
    EXPECT_EQ(PixelHash(*doc->history.current_state.working_image), opened);
    EXPECT_EQ(PixelHash(*doc->develop_source), opened_display);
}

}  // namespace
}  // namespace LVCTRL::testing_support
