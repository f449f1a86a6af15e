// The one table that turns the Windows font names the system asks for into the
// families installed here, and the fonts every text of the painter is made with.
// Needs a QGuiApplication (the font database).
#pragma once

#include <QFont>
#include <QString>
#include <string>

class QPaintDevice;

namespace platform::paint {

// The installed family that stands in for a Windows face name: the first installed
// family of the name's row in the table, else the name itself (fontconfig then
// substitutes). Case-insensitive; cached.
QString MapFontFamily(const std::wstring& windows_face);

// A font whose em is `pixel_size` pixels (fractional sizes kept) when measured and
// drawn through ReferenceDevice(); weight 100-900, stretch 1-9 (5 normal).
QFont MakeLayoutFont(const std::wstring& windows_face, float pixel_size, int weight, bool italic,
                     int stretch = 5);

// A font for Qt's own controls: whole pixels, independent of the screen's DPI (the
// system scales its fonts itself). `height` is a GDI height: negative = character
// height, positive = cell height (character height plus internal leading).
QFont MakeGdiFont(const std::wstring& windows_face, int height, int weight, bool italic,
                  bool underline = false, bool strike_out = false);

// The device every text is laid out and measured on: 96 x 96 DPI, so a layout's
// pixels are the target's pixels whatever the screen's DPI.
QPaintDevice* ReferenceDevice();

}  // namespace platform::paint
