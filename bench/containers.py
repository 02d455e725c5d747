#!/usr/bin/env python3
"""Writes a flat 2HD image (77 cylinders, 2 heads, 8 sectors of 1024 bytes)
as the containers d88conv reads but does not write, for bench/compare:

    bench/containers.py FLAT OUT.td0 OUT.dsk

a plain Teledisk image (no comment, every sector stored raw, MFM at 500
kbps) and an Extended CPC DSK (rate 500 kbps, MFM, no creator)."""
import sys

CYLINDERS, HEADS, SECTORS, BYTES = 77, 2, 8, 1024


def crc_table():
    table = []
    for i in range(256):
        crc = i << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0xA097 if crc & 0x8000 else crc << 1) & 0xFFFF
        table.append(crc)
    return table


TABLE = crc_table()


def td_crc(data):
    crc = 0
    for b in data:
        crc = ((crc << 8) & 0xFFFF) ^ TABLE[(crc >> 8) ^ b]
    return crc


def le16(v):
    return bytes((v & 0xFF, v >> 8))


def main():
    flat = open(sys.argv[1], "rb").read()
    assert len(flat) == CYLINDERS * HEADS * SECTORS * BYTES
    sector = iter(range(0, len(flat), BYTES))

    td0 = bytearray(b"TD\0\x2A\x15\x02\x03\x00\x00\x02")
    dsk = bytearray(b"EXTENDED CPC DSK File\r\nDisk-Info\r\n".ljust(0x30, b"\0"))
    dsk += bytes((CYLINDERS, HEADS, 0, 0))
    dsk += bytes([(0x100 + SECTORS * BYTES) // 0x100] * (CYLINDERS * HEADS))
    dsk = dsk.ljust(0x100, b"\0")
    td0 += le16(td_crc(td0))
    for c in range(CYLINDERS):
        for h in range(HEADS):
            head = bytes((SECTORS, c, h))
            td0 += head + bytes((td_crc(head) & 0xFF,))
            tib = bytearray(b"Track-Info\r\n".ljust(0x10, b"\0"))
            tib += bytes((c, h, 2, 2, 3, SECTORS, 0x4E, 0xE5))
            data = bytearray()
            for r in range(1, SECTORS + 1):
                at = next(sector)
                body = flat[at:at + BYTES]
                td0 += bytes((c, h, r, 3, 0, td_crc(body) & 0xFF))
                td0 += le16(BYTES + 1) + b"\0" + body
                tib += bytes((c, h, r, 3, 0, 0)) + le16(BYTES)
                data += body
            dsk += tib.ljust(0x100, b"\0") + data
    td0 += b"\xFF"
    open(sys.argv[2], "wb").write(td0)
    open(sys.argv[3], "wb").write(dsk)


if __name__ == "__main__":
    main()
