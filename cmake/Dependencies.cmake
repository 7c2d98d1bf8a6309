# Libraries the core links besides ICU and nlohmann/json, each found through pkg-config.
# Add one line per library and append its imported target to QUILLORY_CORE_DEPS.
set(QUILLORY_CORE_DEPS "")

# Multi-pattern literal search for the reference check of renaming (Vectorscan, the portable
# Hyperscan).
pkg_check_modules(HS REQUIRED IMPORTED_TARGET libhs)
list(APPEND QUILLORY_CORE_DEPS PkgConfig::HS)
