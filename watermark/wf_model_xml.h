// The XML form of a watermark and frame model, written into and read from a parent
// element (the preset file's root, a batch preset). Lenient reading: a missing part
// keeps its default, numbers are clamped to their ranges (text that is not a finite
// number in range of its type counts as 0 before the clamp), unknown words give the
// first word of their list.
#pragma once

#include <tinyxml.h>

#include "watermark/wf_model.h"

namespace WatermarkFrame {

// Appends "frame" (only when it is not the empty frame) and "watermarks" (only with
// layers). Nothing for a null parent.
void WFModelWriteXml(const WF_SETTINGS& model, TiXmlElement* parent);
// Resets the model and reads it from the parent; false only for a null parent.
bool WFModelReadXml(WF_SETTINGS& model, const TiXmlElement* parent);

// The parts it is made of; each reader first sets its part to the defaults.
TiXmlElement* WFFrameToXml(const FRAME_SETTINGS& frame);
void WFSimpleFrameToXml(const FRAME_SETTINGS& frame, TiXmlElement* parent);
void WFSimpleFrameFromXml(FRAME_SETTINGS& frame, const TiXmlElement* element);
void WFImageFrameToXml(const FRAME_SETTINGS& frame, TiXmlElement* parent);
void WFImageFrameFromXml(FRAME_SETTINGS& frame, const TiXmlElement* element);
void WFPhotoEffectsToXml(const FRAME_SETTINGS& frame, TiXmlElement* parent);
void WFPhotoEffectsFromXml(FRAME_SETTINGS& frame, const TiXmlElement* element);
TiXmlElement* WFShadowToXml(bool enable, const SHADOW_SETTINGS& shadow);
bool WFShadowFromXml(SHADOW_SETTINGS& shadow, const TiXmlElement* element);
TiXmlElement* WFWatermarkToXml(const WATERMARK_SETTINGS& layer);
bool WFWatermarkFromXml(WATERMARK_SETTINGS& layer, const TiXmlElement* element);

}  // namespace WatermarkFrame
