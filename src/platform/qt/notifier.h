#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus.
#include <QString>

namespace Notifier {

// Posts a notification at once, without sound. Failures (no session bus, no notification
// service) are ignored.
void post(const QString& title, const QString& body);

}  // namespace Notifier
