// The document converter on any file content, as a .txt, .docx, .odt, .doc and .rtf file: it never
// fails, and text it gives is valid UTF-8 within the read cap; a text file that is valid UTF-8
// is given whole, less a leading byte-order mark.
#include "base/text.h"
#include "describe/documents/document.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string ext : {"txt", "docx", "odt", "doc", "rtf"}) {
        const std::string path = folder.write("input." + ext, bytes);
        const std::optional<std::string> text = Engine::documentPlainText(path, ext);
        if (!text) continue;
        FUZZ_CHECK(Engine::isValidUtf8(*text));
        FUZZ_CHECK(text->size() <= Engine::kDocumentReadCap);
        if (ext == "txt" && bytes.size() <= Engine::kDocumentReadCap && Engine::isValidUtf8(bytes))
            FUZZ_CHECK(*text == (bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes));
    }
    return 0;
}
