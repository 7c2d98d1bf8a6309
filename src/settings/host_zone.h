#pragma once
// The time zone of dates and days: the one the C library takes from TZ. ICU reads TZ only
// when it holds a zone name it knows ("Europe/Berlin"); a POSIX rule ("<+1345>-13:45",
// "EST5EDT,M3.2.0,M11.1.0") or a zone file path it passes over for the system's own zone.

namespace HostZone {

// Makes ICU's default time zone follow TZ when TZ is set: the zone of that name (a leading
// ":" dropped) when ICU knows it, else offsets from the C library's reading of TZ
// (localtime_r), DST rules included. Without TZ, ICU's default stays the system's zone.
// Call once at program start, before other threads.
void adopt();

}  // namespace HostZone
