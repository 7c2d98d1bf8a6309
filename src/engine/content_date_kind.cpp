#include <string_view>

#include "describe/file_kinds.h"
#include "engine/content_date.h"

namespace Engine {

DateReader dateReaderFor(std::string_view e) {
    if (extensionUsedFor(e, ExtensionUse::datedPhoto)) return {DateReader::photo};
    if (extensionUsedFor(e, ExtensionUse::datedPdf)) return {DateReader::pdf};
    if (const char* container = mediaContainer(e)) return {DateReader::media, container};
    return {};
}

}  // namespace Engine
