// The drawing steps of the watermark and frame renderer: the shape of a graphics layer,
// a layer's paths painted into a colour and a coverage buffer, the render-quality switch,
// scaled and centred picture drawing, rounded rectangles, the layer transform, and the
// frame's steps (photo shape, simple frame with its outline, photo outline ring, blurred
// shadow mask, photo scaled with its shape mask). Buffers are 8-bit images of 3 or 4
// channels drawn through GDI+ bitmaps laid over their pixels.
#pragma once

#include <memory>

#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"
#include "platform/paint/gdiplus.h"
#include "watermark/render/wm_geometry.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

struct FRAME_LAYOUT;

enum RENDER_QUALITY : int { RENDER_DRAFT = 0, RENDER_NORMAL = 1, RENDER_BEST = 2 };

// A GDI+ bitmap over an 8-bit image of 3 or 4 channels (null for any other image).
std::unique_ptr<Gdiplus::Bitmap> WFBitmapOver(const CImageDataInfo& image);
// An sRGB ARGB colour with its blue, green and red converted into the profile (alpha kept).
uint32_t WFColorToProfile(uint32_t argb, const ImageProcess::ColorProfile::Profile* profile);

WF_RECT WFBuildShapePath(const WATERMARK_LAYER& layer, double s, int target_width, int target_height,
                         WATERMARK_GEOMETRY& geometry);
void WFPaintLayerPaths(Gdiplus::Graphics& color, Gdiplus::Graphics& coverage, const WATERMARK_GEOMETRY& geometry,
                       const WATERMARK_LAYER& layer, const ImageProcess::ColorProfile::Profile* profile);
void WFSetRenderQuality(Gdiplus::Graphics& graphics, int quality);
bool WFDrawImageScaled(CImageDataInfo& target, const CImageDataInfo& source, int quality, const Gdiplus::RectF& rect);
void WFDrawBitmapCentered(Gdiplus::Graphics& graphics, const Gdiplus::Image& bitmap, float cx, float cy);
void WFAddRoundedRectPath(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, float d);
void WFAddRoundedRectPathI(Gdiplus::GraphicsPath& path, const Gdiplus::Rect& r, int d);
void WFSetLayerTransform(Gdiplus::Matrix& matrix, const WATERMARK_LAYER& layer);
void WFBuildPhotoShapePath(Gdiplus::GraphicsPath& path, const WF_RECT& r, int s, const FRAME_PARAMS& params);
bool WFRenderSimpleFrame(CImageDataInfo& target, const ImageProcess::ColorProfile::Profile* profile,
                         const FRAME_LAYOUT& layout, const FRAME_PARAMS& params, int quality);
bool WFRenderPhotoOutline(CImageDataInfo& target, const ImageProcess::ColorProfile::Profile* profile,
                          const FRAME_LAYOUT& layout, const FRAME_PARAMS& params, int quality);
// Makes the blurred coverage mask of the path's shadow (grown by `growth` on every
// side), one channel; false when a buffer cannot be made. `position` receives its
// top-left corner. The mask is drawn and blurred at 1/reduction of the size (1, 2, 4 or
// 8; see WFShadowReduction) and enlarged bilinearly.
bool WFRenderShadowMask(int position[2], CImageDataInfo& mask, const Gdiplus::GraphicsPath& path,
                        const SHADOW_PARAMS& shadow, double length, int quality, int growth, int reduction);
// The reduction for a shadow blurred by `radius`: 1 in draft quality or for narrow blurs,
// else the largest of 2, 4, 8 that keeps the reduced radius at 16 or more.
int WFShadowReduction(double radius, int quality);
// The photo resized to the rectangle's size with the quality's filter.
bool WFScalePhoto(CImageDataInfo& scaled, const CImageDataInfo& photo, const WF_RECT& rect, int quality);
bool WFRenderPhotoAndMask(CImageDataInfo& scaled, CImageDataInfo& mask, const CImageDataInfo& photo,
                          const WF_RECT& rect, const Gdiplus::GraphicsPath& path, int quality);
// Blurs a shadow mask in place by `radius`: fully, or in draft quality for masks of more
// than 1024 pixels at a quarter of the size.
bool WFBlurShadowMask(CImageDataInfo& mask, double radius, int quality);

}  // namespace WatermarkFrame
