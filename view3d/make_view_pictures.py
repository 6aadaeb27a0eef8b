#!/usr/bin/python3
"""Makes the pictures the 3D view ships: the material pictures
(data/BitmapTextures) and the view toolbar (data/images/303.png).

Procedural, so that every picture is our own: wood from distorted growth rings
with fine grain streaks, plastic as a flat colour with a faint mottle, and five
25 x 20 toolbar buttons drawn as simple line icons (fit, iso, top, side, front)
on see-through ground. Seeded, so that running it again gives the same files.

    /usr/bin/python3 view3d/make_view_pictures.py data
"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

SIZE = 256


def wood(seed, light, dark, ring_count):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:SIZE, 0:SIZE] / SIZE
    # Low-frequency wobble bends the rings; the grain runs along y.
    wobble = sum(rng.uniform(0.01, 0.04) * np.sin(2 * np.pi * (f * y + rng.uniform())) for f in (1, 2, 3))
    distance = np.abs(x - 0.5 + wobble) * ring_count + 0.4 * y
    rings = (np.sin(2 * np.pi * distance) + 1) / 2
    rings = rings ** 3
    streaks = rng.normal(0, 1, SIZE)[np.newaxis, :].repeat(SIZE, axis=0) * 0.05
    t = np.clip(rings * 0.8 + streaks + rng.normal(0, 0.02, (SIZE, SIZE)), 0, 1)[..., np.newaxis]
    rgb = np.array(light) * (1 - t) + np.array(dark) * t
    return Image.fromarray(rgb.clip(0, 255).astype(np.uint8), "RGB")


def plastic(seed, colour):
    rng = np.random.default_rng(seed)
    noise = rng.normal(0, 1, (SIZE // 16, SIZE // 16))
    mottle = np.array(Image.fromarray(((noise + 3) * 40).clip(0, 255).astype(np.uint8)).resize((SIZE, SIZE),
                                                                                                 Image.BICUBIC))
    shade = (mottle.astype(float) / 255 - 0.5) * 0.08 + 1
    rgb = np.array(colour, dtype=float)[np.newaxis, np.newaxis, :] * shade[..., np.newaxis]
    return Image.fromarray(rgb.clip(0, 255).astype(np.uint8), "RGB")


PICTURES = {
    "01_Woods": {
        "Cherry": lambda: wood(1, (196, 120, 80), (130, 62, 38), 9),
        "Maple": lambda: wood(2, (236, 210, 166), (200, 160, 110), 12),
        "Oak": lambda: wood(3, (210, 168, 110), (150, 104, 58), 7),
        "Walnut": lambda: wood(4, (130, 90, 60), (70, 44, 28), 10),
    },
    "02_Plastics": {
        "Black": lambda: plastic(5, (40, 40, 42)),
        "Blue": lambda: plastic(6, (40, 90, 180)),
        "Red": lambda: plastic(7, (190, 40, 40)),
        "White": lambda: plastic(8, (236, 236, 232)),
    },
}


def toolbar():
    """Five buttons, left to right: fit to the scene, iso, top, side, front."""
    image = Image.new("RGBA", (125, 20), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    ink, face = (40, 48, 70, 255), (250, 250, 250, 200)
    for i in range(5):
        d.rounded_rectangle((i * 25 + 1, 1, i * 25 + 23, 18), radius=3, fill=face, outline=(120, 130, 150, 255))
    # Fit: a frame with corner ticks around a small box.
    x = 0
    d.rectangle((x + 9, 7, x + 15, 12), outline=ink)
    for cx, cy, dx, dy in ((5, 4, 1, 1), (19, 4, -1, 1), (5, 15, 1, -1), (19, 15, -1, -1)):
        d.line((x + cx, cy, x + cx + 3 * dx, cy), fill=ink)
        d.line((x + cx, cy, x + cx, cy + 3 * dy), fill=ink)
    # Iso: a cube in parallel projection.
    x = 25
    d.polygon([(x + 7, 7), (x + 13, 4), (x + 19, 7), (x + 13, 10)], outline=ink)
    d.line((x + 7, 7, x + 7, 14), fill=ink)
    d.line((x + 19, 7, x + 19, 14), fill=ink)
    d.line((x + 13, 10, x + 13, 17), fill=ink)
    d.line((x + 7, 14, x + 13, 17), fill=ink)
    d.line((x + 19, 14, x + 13, 17), fill=ink)
    # Top: a square seen from above, with a dot at its middle.
    x = 50
    d.rectangle((x + 7, 4, x + 17, 14), outline=ink)
    d.point((x + 12, 9), fill=ink)
    # Side: a tall block with its depth to the left.
    x = 75
    d.rectangle((x + 10, 4, x + 16, 15), outline=ink)
    d.line((x + 6, 6, x + 10, 4), fill=ink)
    d.line((x + 6, 6, x + 6, 15), fill=ink)
    d.line((x + 6, 15, x + 10, 15), fill=ink)
    # Front: a wide block standing on a ground line.
    x = 100
    d.rectangle((x + 5, 7, x + 19, 14), outline=ink)
    d.line((x + 3, 16, x + 21, 16), fill=ink)
    return image


def main(data):
    textures = os.path.join(data, "BitmapTextures")
    for sub, pictures in PICTURES.items():
        os.makedirs(os.path.join(textures, sub), exist_ok=True)
        for name, make in pictures.items():
            make().save(os.path.join(textures, sub, name + ".jpg"), quality=85, optimize=True)
    os.makedirs(os.path.join(data, "images"), exist_ok=True)
    toolbar().save(os.path.join(data, "images", "303.png"), optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "data")
