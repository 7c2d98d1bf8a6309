# Libraries the core links besides ICU and nlohmann/json, each found through pkg-config.
# Add one line per library and append its imported target to QUILLORY_CORE_DEPS.
set(QUILLORY_CORE_DEPS "")
