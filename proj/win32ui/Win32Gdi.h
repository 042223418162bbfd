// Small GDI and WIC helpers of the Win32 interface: fonts and colours of SLF values, images read with
// WIC, owned GDI objects. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "proj/core/layout/SlfValues.h"

namespace brivak::win32ui {

// An SLF colour is already in GDI's 0x00BBGGRR order.
inline COLORREF Gdi(core::SlfColor color) {
  return static_cast<COLORREF>(color & 0x00FFFFFF);
}

// The font of an SLF font value (size in points, at the screen's resolution).
HFONT MakeFont(const core::SlfFont& font);

// A 32-bit premultiplied bitmap of the image file at `path` (BMP, JPEG, PNG, GIF through WIC);
// null when it cannot be read. `width` and `height` receive its size. COM must be initialised.
HBITMAP LoadImageFile(const std::string& path, int& width, int& height);

// Owns one GDI object (font, brush, bitmap): deleted with the holder.
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(HGDIOBJ object) : object_(object) {}
  ~GdiObject() { Reset(); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  void Reset(HGDIOBJ object = nullptr) {
    if (object_ != nullptr) ::DeleteObject(object_);
    object_ = object;
  }
  HGDIOBJ Get() const { return object_; }
  HFONT Font() const { return static_cast<HFONT>(object_); }
  HBRUSH Brush() const { return static_cast<HBRUSH>(object_); }
  HBITMAP Bitmap() const { return static_cast<HBITMAP>(object_); }

 private:
  HGDIOBJ object_ = nullptr;
};

}  // namespace brivak::win32ui
