#pragma once
// Routes the core's log (base/log.h) to Qt's logging, category "quillory.core", so the desktop
// app's lines go where its Qt messages go and QT_LOGGING_RULES filters them alike.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCore)

void routeCoreLogToQt();
