#!/usr/bin/env python3
"""Counts the journal clears in a sweep's system calls that come before the rename log and the
record of renamed files are flushed. Reads the output of strace with descriptor paths:

    mkdir -p /tmp/h/Documents /tmp/d
    for i in $(seq 300); do echo "n$i" > "/tmp/h/Documents/Meeting notes, part $i.txt"; done
    HOME=/tmp/h QUILLORY_DATA=/tmp/d LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \\
        FAKETIME=+2d NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \\
        strace -f -y -o trace.txt -e trace=fsync,fdatasync,rename,renameat2,link,unlink,openat,write,pwrite64,ftruncate \\
        build-rel/quillory sweep
    tools/journal_order.py trace.txt

A clear is the journal cut to nothing or removed; it is early when a write to "Rename log.csv"
or "Renamed files.csv" before it has no flush (fsync, fdatasync) of that file between.
Exit status 1 when any clear is early.
"""
import re
import sys


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 2
    dirty = {"Rename log.csv": False, "Renamed files.csv": False}
    clears = early = 0
    for line in open(sys.argv[1], errors="replace"):
        if "= -1" in line:
            continue
        m = re.search(r"(write|pwrite64|fdatasync|fsync|ftruncate)\(\d+<([^>]*)>", line)
        if m:
            call, path = m.groups()
            for name in dirty:
                if path.endswith("/" + name):
                    dirty[name] = call in ("write", "pwrite64") or (dirty[name] and call == "ftruncate")
            if call == "ftruncate" and path.endswith("/Pending rename.csv") and re.search(r", 0\) += 0", line):
                clears += 1
                early += any(dirty.values())
        if re.search(r'unlink\("[^"]*/Pending rename.csv"\) += 0', line):
            clears += 1
            early += any(dirty.values())
    print("%d journal clears, %d of them before the log and the record of renamed files were flushed"
          % (clears, early))
    return 1 if early else 0


if __name__ == "__main__":
    sys.exit(main())
