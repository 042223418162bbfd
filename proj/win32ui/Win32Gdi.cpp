/*
 * Builds GDI objects from layout values. MakeFont scales a point size to the screen's vertical
 * DPI. LoadImageFile decodes the first frame of an image file through WIC into a 32-bit top-down
 * DIB section. The local ComPtr releases each WIC interface when LoadImageFile returns, so an
 * early failure leaves no COM object held.
 */
#include "proj/win32ui/Win32Gdi.h"

#include <wincodec.h>

#include "platform/win32/WinText.h"

namespace brivak::win32ui {

namespace {

// Releases a COM interface at the end of a scope.
template <typename T>
class ComPtr {
 public:
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  // Gives a creating call the address of p_; each holder in this file is filled by one call only.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace

HFONT MakeFont(const core::SlfFont& font) {
  HDC screen = ::GetDC(nullptr);
  // Falls back to 96 DPI when no screen DC can be obtained.
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  const std::wstring face = platform::win32::Widen(font.face.name);
  // A negative height asks for the character height rather than the cell height. For example, 12
  // points at 96 DPI gives MulDiv(12, 96, 72) = 16, so the height passed is -16.
  return ::CreateFontW(-::MulDiv(font.face.size, dpi, 72), 0, 0, 0, font.face.bold ? FW_BOLD : FW_NORMAL,
                       font.face.italic, font.face.underline, font.face.strikeout, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                       face.c_str());
}

HBITMAP LoadImageFile(const std::string& path, int& width, int& height) {
  ComPtr<IWICImagingFactory> factory;
  // Returns null when COM is not initialised on this thread or WIC cannot be created.
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out())))) {
    return nullptr;
  }
  const std::wstring file = platform::win32::Widen(platform::win32::NativePath(path));
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, decoder.Out()))) {
    return nullptr;
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  // Only frame 0 is decoded, so an animated GIF shows its first image.
  if (FAILED(decoder->GetFrame(0, frame.Out()))) return nullptr;
  ComPtr<IWICFormatConverter> converter;
  // Converting to 32bpp premultiplied BGRA matches the 32-bit DIB section created below.
  if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  UINT w = 0, h = 0;
  // Empty images and images with a side over 16384 pixels are refused. At that limit, stride * h
  // is 16384 * 4 * 16384 = 2^30 bytes, which still fits a UINT.
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 16384 || h > 16384) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(w);
  info.bmiHeader.biHeight = -static_cast<LONG>(h);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  // Each row is 4 bytes per pixel with no padding, which already matches the DWORD alignment of a
  // 32-bit DIB's rows.
  const UINT stride = w * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * h, static_cast<BYTE*>(bits)))) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  // width and height are written only on success; a failure leaves the caller's values untouched.
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return bitmap;
}

}  // namespace brivak::win32ui
