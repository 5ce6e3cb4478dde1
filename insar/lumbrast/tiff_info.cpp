/*
 * Turns the description of an image into libtiff tags and tells the row writer how many bytes a
 * row takes. Set has to run first, as the other methods read what it stored, and palette entries
 * must be filled in before WriteTags. samples_per_pixel counts the colours without alpha; RowBytes
 * and WriteTags each add the extra sample, for 8-bit images only, and must go on agreeing or the
 * rows would not match the declared layout.
 */
#include "insar/lumbrast/tiff_info.h"

#include <strings.h>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

template <class... A>
void SetTag(TIFF* tif, ttag_t tag, A... values) {
  // TIFFSetField is variadic and converts nothing, so the type of each value must be the one
  // libtiff expects for that tag.
  if (!TIFFSetField(tif, tag, values...)) {
    global_log.Message(ALARM, "TIFF: can not set tag %u", static_cast<unsigned>(tag));
    throw ERROR_PARAMETER();
  }
}

}  // namespace

void TIFF_INFO::Set(int width_, int height_, int samples, int bits, const char* compression_text, bool colormap_,
                    bool alpha_, bool float_, bool signed_) {
  width = width_;
  height = height_;
  samples_per_pixel = samples;
  bits_per_sample = bits;
  const struct {
    const char* name;
    int code;
  } codes[] = {{"NONE", COMPRESSION_NONE}, {"ZIP", COMPRESSION_DEFLATE}, {"LZW", COMPRESSION_LZW},
               {"JPG", COMPRESSION_JPEG}};
  // Zero marks "no match", as none of the codes in the list is 0.
  compression = 0;
  for (const auto& c : codes) {
    if (strcasecmp(compression_text, c.name) == 0) {
      compression = c.code;
      break;
    }
  }
  if (compression == 0) {
    global_log.Message(ALARM, "TIFF: unhandled compression: %s", compression_text);
    throw ERROR_PARAMETER();
  }
  alpha = alpha_;
  colormap = colormap_;
  float_samples = float_;
  signed_samples = signed_;
  if (alpha) global_log.Message(INFO, "ALPHA LAYER AVAILABLE");
  if (colormap) {
    global_log.Message(INFO, "COLORMAP AVAILABLE");
    if (alpha && samples_per_pixel == 1) {
      global_log.Message(ALARM, "Configuration not possible: colormap + alpha layer + 1 byte per sample");
      throw ERROR_PARAMETER();
    }
  }
}

long TIFF_INFO::RowBytes() const {
  int samples = samples_per_pixel;
  // With a width of 100, 8-bit RGB with alpha takes 100 * 4 * 1 = 400 bytes. A 32-bit float row
  // takes 100 * 1 * 4 = 400 too, whether alpha is set or not.
  if (bits_per_sample == 8 && alpha) samples += 1;
  return static_cast<long>(width) * samples * (bits_per_sample / 8);
}

void TIFF_INFO::WriteTags(TIFF* tif) const {
  SetTag(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  SetTag(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  SetTag(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  SetTag(tif, TIFFTAG_COMPRESSION, compression);
  SetTag(tif, TIFFTAG_SAMPLESPERPIXEL, samples_per_pixel);
  SetTag(tif, TIFFTAG_BITSPERSAMPLE, bits_per_sample);
  SetTag(tif, TIFFTAG_ROWSPERSTRIP, RowsPerStrip());
  SetTag(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const uint16_t unassociated_alpha[1] = {EXTRASAMPLE_UNASSALPHA};
  if (bits_per_sample == 8) {
    if (samples_per_pixel == 3) {
      SetTag(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      if (alpha) {
        // Replaces the count of 3 set above, since TIFF counts the alpha among the samples.
        SetTag(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
        SetTag(tif, TIFFTAG_EXTRASAMPLES, 1, unassociated_alpha);
      }
    } else if (alpha) {
      SetTag(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      SetTag(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
      SetTag(tif, TIFFTAG_EXTRASAMPLES, 1, unassociated_alpha);
    } else if (colormap) {
      SetTag(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      SetTag(tif, TIFFTAG_COLORMAP, red, green, blue);
    } else {
      global_log.Message(INFO, "I am here");
      SetTag(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    }
  } else {
    SetTag(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  }
  if (float_samples) SetTag(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  if (signed_samples) SetTag(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
}
