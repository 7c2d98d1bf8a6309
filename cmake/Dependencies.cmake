# Libraries the core links besides ICU and nlohmann/json, each found through pkg-config.
# Add one line per library and append its imported target to QUILLORY_CORE_DEPS.
set(QUILLORY_CORE_DEPS "")
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::LIBSECRET)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::LIBCURL)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::VIPS)
