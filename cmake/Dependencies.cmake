# Libraries the core links besides ICU and nlohmann/json, each found through pkg-config.
# Add one line per library and append its imported target to QUILLORY_CORE_DEPS.
set(QUILLORY_CORE_DEPS "")
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::LIBSECRET)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::LIBCURL)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::VIPS)
# Content creation dates: Exif of photos, PDF CreationDate, media creation_time.
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat libavutil)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::EXIV2 PkgConfig::POPPLER_CPP PkgConfig::AVFORMAT)
# Multi-pattern literal search for the reference check of renaming (Vectorscan, the portable
# Hyperscan).
pkg_check_modules(HS REQUIRED IMPORTED_TARGET libhs)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::HS)
