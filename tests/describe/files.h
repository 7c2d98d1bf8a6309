#pragma once
// Makers of real test files for the analysis tests: pictures drawn by ImageMagick, PDFs
// written object by object, docx archives written with libzip.
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/process.h"
#include "describe/info.h"
#include "describe/vision/bitmap.h"

// Readable failure messages for Info records.
inline void PrintTo(const Info& info, std::ostream* os) {
    *os << "{path=" << info.path << " ocr=\"" << info.ocr << "\" labels=[";
    for (const auto& l : info.labels) *os << l << " ";
    *os << "] title=" << (info.title ? "\"" + *info.title + "\"" : "absent") << " text=\"" << info.text
        << "\" dur=" << (info.dur ? std::to_string(*info.dur) : "absent") << "}";
}

namespace TestFiles {

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs ImageMagick's convert with `args` and the output path; true when it made the file.
inline bool convert(std::vector<std::string> args, const std::string& out) {
    args.insert(args.begin(), "/usr/bin/convert");
    args.push_back(out);
    const auto run = Engine::runCapture(args, std::chrono::seconds(60), 1 << 16);
    std::ifstream made(out);
    return run && run->complete && made.good();
}

// A picture of black text lines on white, in DejaVu Sans.
inline bool textPicture(const std::string& out, const std::vector<std::string>& lines, int pointSize = 28,
                        int width = 1000) {
    std::vector<std::string> args = {"-size",
                                     std::to_string(width) + "x" + std::to_string(80 + 60 * lines.size()),
                                     "xc:white",
                                     "-font",
                                     "DejaVu-Sans",
                                     "-pointsize",
                                     std::to_string(pointSize),
                                     "-fill",
                                     "black"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        args.insert(args.end(), {"-annotate", "+40+" + std::to_string(70 + 60 * i), lines[i]});
    }
    return convert(args, out);
}

// `jpeg` with an Exif block holding only an orientation tag (1-8), right after its start marker.
inline std::string withOrientation(const std::string& jpeg, int orientation) {
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                             std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) + std::string("\0\0", 2) +
                             std::string("\0\0\0\0", 4);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t len = body.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(len >> 8) + char(len & 0xFF) + body + jpeg.substr(2);
}

// A PDF of `pages`, each page's content stream given whole; `info` holds the body of the
// information dictionary (for example "/Title (Report)"), none when empty.
inline std::string pdf(const std::vector<std::string>& pageStreams, const std::string& info = "",
                       const std::string& extraObjects = "", int extraCount = 0) {
    std::vector<std::string> objects;
    const int n = int(pageStreams.size());
    // 1 catalog, 2 pages, 3 font, 4 info, then page/content pairs, then the extra objects.
    std::string kids;
    for (int i = 0; i < n; ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< " + info + " >>");
    for (int i = 0; i < n; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> " +
                          std::string(extraCount ? "/XObject << /Im1 " + std::to_string(5 + 2 * n) + " 0 R >> " : "") +
                          ">> /Contents " + std::to_string(6 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(pageStreams[std::size_t(i)].size()) + " >>\nstream\n" +
                          pageStreams[std::size_t(i)] + "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Extra objects arrive already numbered from 5 + 2n on, with their own "obj" framing.
    std::size_t extraOffset = out.size();
    out += extraObjects;
    const std::size_t xref = out.size();
    const int total = int(objects.size()) + extraCount;
    out += "xref\n0 " + std::to_string(total + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    if (extraCount) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", extraOffset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(total + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A content stream showing each string on its own line in 24-point Helvetica.
inline std::string textStream(const std::vector<std::string>& lines) {
    std::string s = "BT /F1 24 Tf 72 700 Td 28 TL";
    for (const auto& l : lines) s += " (" + l + ") Tj T*";
    return s + " ET";
}

// A one-page PDF whose page is only a picture (a scan): `image` drawn over the whole page.
inline std::string scannedPdf(const Engine::Bitmap& image) {
    const std::string pixels(image.rgb.begin(), image.rgb.end());
    const std::string xobject = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                                " /Height " + std::to_string(image.height) +
                                " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(pixels.size()) +
                                " >>\nstream\n" + pixels + "\nendstream";
    const double h = 612.0 * image.height / image.width;
    std::ostringstream draw;
    draw << "q 612 0 0 " << h << " 0 " << 792 - h << " cm /Im1 Do Q";
    return pdf({draw.str()}, "", "7 0 obj\n" + xobject + "\nendobj\n", 1);
}

// A docx (zip) holding `documentXml` as word/document.xml, plus any other entries given.
inline bool docx(const std::string& path, const std::string& documentXml,
                 const std::vector<std::pair<std::string, std::string>>& others = {}) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    auto add = [&](const std::string& name, const std::string& data) {
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        return src && zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) >= 0;
    };
    bool ok = add("word/document.xml", documentXml);
    for (const auto& [name, data] : others) ok = ok && add(name, data);
    return zip_close(z) == 0 && ok;
}

inline std::string wordDocument(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
           body + "</w:body></w:document>";
}

}  // namespace TestFiles
