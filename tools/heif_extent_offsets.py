#!/usr/bin/env python3
# Usage: tools/heif_extent_offsets.py IN.heic OUT.heic
# Rewrites the item location box of a HEIF file written by heif-enc so that item offsets are
# carried in the extents (base_offset_size 0) instead of in per-item base offsets. The file
# stays a valid HEIF picture; Exiv2 0.27 locates the Exif item only in this layout.
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
def boxes(buf, start, end):
    i = start
    while i < end:
        size, typ = struct.unpack('>I4s', buf[i:i + 8]); yield i, size, typ.decode(); i += size
meta = next((o, s) for o, s, t in boxes(d, 0, len(d)) if t == 'meta')
iloc = next((o, s) for o, s, t in boxes(d, meta[0] + 12, meta[0] + meta[1]) if t == 'iloc')
p = iloc[0] + 8
ver = d[p]; assert ver == 1 and d[p + 4] == 0x44 and d[p + 5] == 0x40
count = struct.unpack('>H', d[p + 6:p + 8])[0]; q = p + 8
items = []
for _ in range(count):
    iid, cm, dri, base, ec = struct.unpack('>HHHIH', d[q:q + 12]); q += 12
    assert ec == 1
    eo, el = struct.unpack('>II', d[q:q + 8]); q += 8
    items.append((iid, cm, dri, base + eo, el))
shrink = iloc[1] - (16 + 16 * count)
body = bytes(d[p:p + 4]) + bytes([0x44, 0x00]) + struct.pack('>H', count)
for iid, cm, dri, off, el in items:
    if cm & 15 == 0: off -= shrink  # file offsets move up with the shorter box
    body += struct.pack('>HHHHII', iid, cm, dri, 1, off, el)
new_iloc = struct.pack('>I4s', 8 + len(body), b'iloc') + body
out = d[:iloc[0]] + new_iloc + d[iloc[0] + iloc[1]:]
struct.pack_into('>I', out, meta[0], meta[1] - shrink)
open(sys.argv[2], 'wb').write(out)
