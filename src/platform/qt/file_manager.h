#pragma once
// The desktop's file manager over D-Bus (org.freedesktop.FileManager1).
#include <QString>
#include <functional>

namespace FileManager {

// Asks the file manager to open a window on the folder of `path` with that item selected.
// Returns at once; `failed` runs later on the calling thread when there is no session bus
// or the file manager does not answer the request.
void showItem(const QString& path, std::function<void()> failed);

}  // namespace FileManager
