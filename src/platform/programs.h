#pragma once
// Where Quillory's programs are. `quillory` (the command line) is small: it runs the commands
// that neither analyse files nor show a window, and hands every other start to
// `quillory-app`, which links Qt and the analysis libraries. The readers of content creation
// dates are two modules, each loaded when a first file needs one of its readers (Exiv2 and
// poppler for photos and PDF documents; libavformat for video and audio), and
// the secret store (libsecret and GLib) one loaded when the API key is first read or written.
//
// In the build tree all of them sit side by side. Installed, under one prefix: `quillory` in
// bin, `quillory-app` in libexec and the modules in lib/quillory (the directories CMake's
// GNUInstallDirs names).
#include <string>

namespace Programs {

inline constexpr const char* commandLineName = "quillory";
inline constexpr const char* appName = "quillory-app";
inline constexpr const char* datesModuleName = "quillory-dates.so";
inline constexpr const char* mediaDatesModuleName = "quillory-media-dates.so";
inline constexpr const char* secretsModuleName = "quillory-secrets.so";

// The running program's file (/proc/self/exe); empty when it cannot be read.
std::string running();

// The command line `quillory`, found beside the running program or in the prefix's bin
// directory; the running program itself when neither exists.
std::string commandLine();

// `quillory-app`, beside the running program or in the prefix's libexec directory; empty when
// neither exists.
std::string app();

// The module `name`, beside the running program, in the prefix's lib/quillory directory or in
// the build tree it was built in; empty when none exists.
std::string module(const char* name);

// The entry point `symbol` of the module `name`, loaded once for the process; null when the
// module cannot be found or loaded, which is then said once on standard error.
void* moduleEntry(const char* name, const char* symbol);

}  // namespace Programs
