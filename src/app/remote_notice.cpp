// tellAboutRemoteAddress (notices.h), apart from the other notices: it links the remote
// client, which the small command line leaves out.
#include <cstdlib>
#include <ostream>

#include "app/notices.h"
#include "describe/models/web_address.h"
#include "describe/remote.h"

namespace Cli {

void tellAboutRemoteAddress(const Settings& settings, Io io) {
    if (!settings.useAI) return;
    const char* env = std::getenv("QUILLORY_API_URL");
    if (!env || !*env || Engine::messagesEndpoint(env)) return;
    const auto address = Engine::webAddress(env);
    if (!address) {
        io.err << "quillory: QUILLORY_API_URL is not a web address; files are described on this computer only\n";
        return;
    }
    io.err << "quillory: QUILLORY_API_URL (" << address->scheme << "://" << address->host
           << ") is not used: the remote service is asked only at an https:// address, or with plain http:// on this "
              "computer (localhost, 127.0.0.1, ::1); files are described on this computer only\n";
}

}  // namespace Cli
