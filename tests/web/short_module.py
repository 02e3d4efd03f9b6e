"""Cuts a module down to its first order, played twice as fast, under another title: a song of
a few seconds for the player page's tests of ends, loops and queues.

Usage: short_module.py SOURCE OUT TITLE_HEX

TITLE_HEX is the title's bytes in hex (at most 20), so that a test can give any byte. The first
order's pattern keeps its notes; its speed and tempo commands (Fxx) and the header's are halved
and doubled: 3 ticks a row at 250 BPM.
"""
import struct
import sys

SPEED, BPM = 3, 250
TEMPO_EFFECT = 0x0F
HEADER_SIZE_AT = 60  # after the signature, title, tracker and version


def cells(data, start, end):
    """The offsets of each packed cell's effect and parameter bytes (None where absent)."""
    at = start
    while at < end:
        flags = data[at]
        if flags & 0x80:
            at += 1
        else:
            flags = 0x1F  # a plain cell: all five bytes
        fields = {}
        for bit, field in enumerate(("note", "instrument", "volume", "effect", "param")):
            if flags & (1 << bit):
                fields[field] = at
                at += 1
        yield fields.get("effect"), fields.get("param")


def main():
    source, out, title = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3])
    data = bytearray(open(source, "rb").read())
    data[17:37] = title[:20].ljust(20, b"\0")
    header_size = struct.unpack_from("<I", data, HEADER_SIZE_AT)[0]
    # Song length 1, restart 0; the first order stays; speed and BPM at the header's end.
    struct.pack_into("<HH", data, HEADER_SIZE_AT + 4, 1, 0)
    struct.pack_into("<HH", data, HEADER_SIZE_AT + 16, SPEED, BPM)
    first_order = data[HEADER_SIZE_AT + 20]
    at = HEADER_SIZE_AT + header_size
    for pattern in range(first_order + 1):
        length, _, _, packed = struct.unpack_from("<IBHH", data, at)
        if pattern == first_order:
            for effect, param in cells(data, at + length, at + length + packed):
                if effect is not None and data[effect] == TEMPO_EFFECT and param is not None:
                    data[param] = SPEED if data[param] < 32 else BPM
        at += length + packed
    open(out, "wb").write(data)


if __name__ == "__main__":
    main()
