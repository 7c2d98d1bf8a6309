# Libraries the layers link besides ICU and nlohmann/json, each found through pkg-config:
# QUILLORY_DESCRIBE_DEPS for the file analysis and descriptions, QUILLORY_ENGINE_DEPS for the
# scan, the reference check and the log. Add one line per library and append its imported
# target to the list of the layer that calls it.
set(QUILLORY_DESCRIBE_DEPS "")
set(QUILLORY_ENGINE_DEPS "")
# The key store's module (platform/secret_store_libsecret.cpp).
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# The remote description client: HTTP, and GLib's Base64 for the picture it sends.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips)
list(APPEND QUILLORY_DESCRIBE_DEPS PkgConfig::LIBCURL PkgConfig::GLIB PkgConfig::VIPS)
# SHA-256 of the model weights the store downloads and finds (OpenSSL's libcrypto, which
# libcurl loads already).
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
list(APPEND QUILLORY_DESCRIBE_DEPS PkgConfig::LIBCRYPTO)
# Content creation dates: Exif of photos, PDF CreationDate, media creation_time (the dates
# module); PDF text and media durations of the analysis.
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
list(APPEND QUILLORY_DESCRIBE_DEPS PkgConfig::POPPLER_CPP PkgConfig::AVFORMAT)
# Multi-pattern literal search for the reference check of renaming (Vectorscan, the portable
# Hyperscan).
pkg_check_modules(HS REQUIRED IMPORTED_TARGET libhs)
list(APPEND QUILLORY_ENGINE_DEPS PkgConfig::HS)
# Hashing the rename log's text to tell that the part read before is unchanged.
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
list(APPEND QUILLORY_ENGINE_DEPS PkgConfig::XXHASH)

# File analysis (besides libvips, poppler and libavformat above): text recognition, docx.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
# Only the OpenCV modules the face finder needs (pkg-config would link all of them).
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc dnn objdetect)
# Tesseract runs single-threaded; the OpenMP runtime it already loads is told so at start.
find_package(OpenMP REQUIRED COMPONENTS CXX)
list(APPEND QUILLORY_DESCRIBE_DEPS PkgConfig::TESSERACT PkgConfig::LIBZIP PkgConfig::PUGIXML
  opencv_core opencv_imgproc opencv_dnn opencv_objdetect OpenMP::OpenMP_CXX)

# The photo classifier's matrix products: OpenBLAS's single-threaded build (the analysis runs
# one file at a time per worker process, a worker per core), which picks the processor's
# kernels at run time.
find_path(QUILLORY_CBLAS_INCLUDE cblas.h
  PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial NO_DEFAULT_PATH REQUIRED)
find_library(QUILLORY_OPENBLAS openblas
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial NO_DEFAULT_PATH REQUIRED)
add_library(quillory_blas INTERFACE)
target_include_directories(quillory_blas SYSTEM INTERFACE ${QUILLORY_CBLAS_INCLUDE})
target_link_libraries(quillory_blas INTERFACE ${QUILLORY_OPENBLAS})
list(APPEND QUILLORY_DESCRIBE_DEPS quillory_blas)

# Model files of the analysis: the face detector shipped in models/, the folder of the
# confirming cascades from Debian's opencv-data, the converter for doc and rtf from Debian's catdoc.
find_path(QUILLORY_HAAR_DIR haarcascade_frontalface_alt2.xml
  PATHS /usr/share/opencv4/haarcascades /usr/share/opencv/haarcascades NO_DEFAULT_PATH REQUIRED)
find_program(QUILLORY_CATDOC catdoc REQUIRED)
add_library(quillory_analysis_data INTERFACE)
target_compile_definitions(quillory_analysis_data INTERFACE
  QUILLORY_MODEL_DIR="${CMAKE_SOURCE_DIR}/models"
  QUILLORY_HAAR_DIR="${QUILLORY_HAAR_DIR}"
  QUILLORY_CATDOC="${QUILLORY_CATDOC}")
list(APPEND QUILLORY_DESCRIBE_DEPS quillory_analysis_data)

# The desktop app asks the X server through xcb whether a compositing manager runs.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
