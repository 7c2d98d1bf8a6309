#pragma once
// The one table of file name extensions and what each is used for: which reader the analysis
// runs, which kind word a description names, which photos stay on the device, and which
// reader tells a content creation date. Each use has its own list on purpose, and the lists
// differ where the readers behind them differ:
// - `analyzedImage` (png jpg jpeg heic webp gif tiff): what the image readers decode; the
//   same files are the `image` kind and go to the remote service as pictures.
// - `analyzedMedia` (mov mp4 m4a m4v, and webm mkv ogg opus wav, which recorders on Linux
//   write): the files whose length the analysis reads, each with the one libavformat reader
//   its extension names. The kinds split them into `video` (mov mp4 m4v webm mkv) and `audio`
//   (m4a ogg opus wav, and mp3, which is named as an audio recording but not analysed).
// - `privatePhoto` (heic jpg jpeg png): the camera formats a photo of people comes in; a
//   webp, gif or tiff with people in it is a picture from elsewhere, not a private photo.
// - `datedPhoto`, `datedMedia`: everything Exiv2 and libavformat read a date from, a wider
//   set than the analysis reads (raw camera formats, jpe, heif, avif, jp2, psd; 3gp, mka,
//   avi...); tif is dated but not analysed, gif is analysed but carries no date, and
//   ogg, opus and wav are analysed but not dated from their content.
// - `document` (docx doc rtf txt odt ods odp) and `pdf`: the document readers.
// Extensions are matched in lower case, without the dot.
#include <cstdint>
#include <string_view>

namespace Engine {

enum class ExtensionUse : std::uint16_t {
    analyzedImage = 1 << 0,
    analyzedMedia = 1 << 1,
    document = 1 << 2,
    pdf = 1 << 3,
    imageKind = 1 << 4,
    videoKind = 1 << 5,
    audioKind = 1 << 6,
    privatePhoto = 1 << 7,
    datedPhoto = 1 << 8,
    datedMedia = 1 << 9,
    datedPdf = 1 << 10,
};

// Whether the lower-cased extension `ext` (no dot) is used for `use`.
bool extensionUsedFor(std::string_view ext, ExtensionUse use);

// For an extension marked `use` (`datedMedia` or `analyzedMedia`): libavformat's name of the
// container reader for it; else null.
const char* mediaContainer(std::string_view ext, ExtensionUse use = ExtensionUse::datedMedia);

}  // namespace Engine
