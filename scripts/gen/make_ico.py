#!/usr/bin/env python3
"""Writes the Windows icon (assets/windows/tulvo.ico) from assets/tulvo.png: four 32-bit
images of 48, 32, 16 and 256 pixels, each a BMP with its AND mask, scaled down by area
averaging over premultiplied alpha. Only the standard library: run it again when the PNG changes."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat, w = 8, b'', 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert ctype == 6 and depth in (8, 16) and not interlace, 'RGBA PNG expected'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    bpp = 4 * depth // 8
    stride = w * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    px = []
    for line in rows:
        row = []
        for x in range(w):
            if depth == 16:
                v = [line[x * 8 + 2 * k] for k in range(4)]  # high bytes
            else:
                v = list(line[x * 4:x * 4 + 4])
            row.append(v)
        px.append(row)
    return w, h, px


def scale(px, w, h, size):
    out = []
    fx, fy = w / size, h / size
    for y in range(size):
        y0, y1 = int(y * fy), max(int(y * fy) + 1, int((y + 1) * fy))
        row = []
        for x in range(size):
            x0, x1 = int(x * fx), max(int(x * fx) + 1, int((x + 1) * fx))
            r = g = b = a = 0
            for yy in range(y0, y1):
                for xx in range(x0, x1):
                    pr, pg, pb, pa = px[yy][xx]
                    r += pr * pa; g += pg * pa; b += pb * pa; a += pa
            n = (y1 - y0) * (x1 - x0)
            row.append([r // a, g // a, b // a, a // n] if a else [0, 0, 0, 0])
        out.append(row)
    return out


def bmp_entry(img, size):
    head = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    color = b''.join(bytes([p[2], p[1], p[0], p[3]]) for row in reversed(img) for p in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(img):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return head + color + bytes(mask)


def main(src, dst):
    w, h, px = read_png(src)
    sizes = [48, 32, 16, 256]
    entries = [bmp_entry(px if s == w else scale(px, w, h, s), s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, e in zip(sizes, entries):
        out += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(e), offset)
        offset += len(e)
    out += b''.join(entries)
    open(dst, 'wb').write(out)
    print(dst, len(out), 'bytes')


if __name__ == '__main__':
    main(*(sys.argv[1:] or ['assets/tulvo.png', 'assets/windows/tulvo.ico']))
