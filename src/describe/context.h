#pragma once
// Small decisions shared by the description makers, the sweep and renaming: the folder hint
// of a file, the kind of a file, and whether a picture is a private photo of people.
// All are pure functions of their arguments; none touches the file system.
#include <string>
#include <unordered_set>

#include "describe/info.h"
#include "settings/settings.h"

namespace Engine {

using WordSet = std::unordered_set<std::string>;

// Classification labels that mean people are in the picture.
const WordSet& peopleLabels();
// Folder names (lower case) that say nothing about what a file is.
const WordSet& dropFolders();

// The folder hint of `path`: the deepest two meaningful folder names between the first
// watched folder that holds the file and the file itself, joined by " - " ("Acme - Designs");
// empty when folder context is off, no watched folder holds the file, or no name is left.
std::string context(const std::string& path, const Settings& settings);

// "screen recording", "screenshot", "video", "audio recording", "image", or "" for any other
// file, from the file name, its extension and the "screenshot" label. A name that begins with
// "Screen Recording" or "Screencast" (exact letter case) is a screen recording.
std::string kind(const Info& info);

// True for a photo (heic, jpg, jpeg, png) labelled with people that is no screenshot. Such a
// photo is never described from its content and never sent to the remote service.
bool isPrivatePhoto(const Info& info);

}  // namespace Engine
