# Libraries the core links besides ICU and nlohmann/json, each found through pkg-config.
# Add one line per library and append its imported target to QUILLORY_CORE_DEPS.
set(QUILLORY_CORE_DEPS "")
# The desktop app asks the X server through xcb whether a compositing manager runs.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
