"""Screenshots as pixel grids, and the measures the end-to-end checks take of them."""

import math
import struct
import zlib

BORDER_RGB = (77, 230, 230)  # the arena border's colour, (0.3, 0.9, 0.9)


class Picture:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 per pixel, rows top to bottom

    @classmethod
    def from_ppm(cls, data):
        # Binary PPM: "P6", width, height, maximum value, one whitespace byte, then the pixels.
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        rgb = data[pos + 1:pos + 1 + 3 * width * height]
        if len(rgb) != 3 * width * height:
            raise ValueError("truncated PPM")
        return cls(width, height, rgb)

    def save_png(self, path):
        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        stride = 3 * self.width
        raw = b"".join(b"\0" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                      + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))

    def pixels(self):
        """Yields (x, y, r, g, b) for every pixel that is not black."""
        rgb = self.rgb
        width = self.width
        for i in range(0, len(rgb), 3):
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if r or g or b:
                index = i // 3
                yield index % width, index // width, r, g, b

    def lit_count(self):
        return sum(1 for _ in self.pixels())

    def border_count(self, tolerance=30):
        return sum(1 for _, _, r, g, b in self.pixels()
                   if all(abs(c - t) <= tolerance for c, t in zip((r, g, b), BORDER_RGB)))

    def largest_body_extent(self):
        """The widest extent in pixels of any connected patch of grey, the colour of moving bodies."""
        grey = {(x, y) for x, y, r, g, b in self.pixels() if max(r, g, b) - min(r, g, b) <= 12}
        largest = 0
        while grey:
            stack = [grey.pop()]
            xs, ys = [], []
            while stack:
                x, y = stack.pop()
                xs.append(x)
                ys.append(y)
                for dx in (-1, 0, 1):
                    for dy in (-1, 0, 1):
                        neighbour = (x + dx, y + dy)
                        if neighbour in grey:
                            grey.remove(neighbour)
                            stack.append(neighbour)
            largest = max(largest, max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        return largest

    def lit_between(self, inner, outer):
        """How many lit pixels lie farther than inner and at most outer from the window centre."""
        cx, cy = (self.width - 1) / 2, (self.height - 1) / 2
        count = 0
        for y in range(max(0, int(cy - outer)), min(self.height, int(cy + outer) + 2)):
            row = y * self.width
            for x in range(max(0, int(cx - outer)), min(self.width, int(cx + outer) + 2)):
                distance = math.hypot(x - cx, y - cy)
                i = 3 * (row + x)
                if inner < distance <= outer and (self.rgb[i] or self.rgb[i + 1] or self.rgb[i + 2]):
                    count += 1
        return count

    def angular_profile(self, radius, bins=36):
        """Brightness around the window centre by direction, smoothed and normalised: the
        signature of whatever the camera is locked onto, which turns as that object turns."""
        cx, cy = (self.width - 1) / 2, (self.height - 1) / 2
        profile = [0.0] * bins
        for y in range(int(cy - radius), int(cy + radius) + 2):
            row = y * self.width
            for x in range(int(cx - radius), int(cx + radius) + 2):
                dx, dy = x - cx, cy - y
                if dx * dx + dy * dy > radius * radius:
                    continue
                i = 3 * (row + x)
                weight = self.rgb[i] + self.rgb[i + 1] + self.rgb[i + 2]
                if weight:
                    angle = math.atan2(dy, dx) % (2 * math.pi)
                    profile[int(angle / (2 * math.pi) * bins) % bins] += weight
        smoothed = [profile[i - 1] + 2 * profile[i] + profile[(i + 1) % bins] for i in range(bins)]
        total = sum(smoothed)
        return [v / total for v in smoothed] if total else smoothed


def turn_between(first, second):
    """The rotation in degrees, in (-180, 180], that best carries one angular profile onto another."""
    bins = len(first)
    best = max(range(bins),
               key=lambda k: sum(first[i] * second[(i + k) % bins] for i in range(bins)))
    degrees = best * 360 / bins
    return degrees - 360 if degrees > 180 else degrees
